#pragma once

// The notification centre on the desktop: posts through org.freedesktop.Notifications on the
// session bus. The desktop asks no permission, so the answer the user gave lives in our settings
// ("notificationsAllowed") and is asked through the app's own dialog (the ask hook).

#include "platform/notifications.h"
#include "platform/settings.h"

#include <QDBusConnection>

namespace vm {

class DesktopNotifications final : public Notifications {
    Q_OBJECT

public:
    static constexpr const char* settingKey = "notificationsAllowed";
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";

    // Shows the permission question: true allowed, false refused, none when it was dismissed
    // (Escape, or the window closed), which is "not now" and stores nothing.
    using Ask = std::function<Task<std::optional<bool>>(Options options)>;

    DesktopNotifications(Settings settings, QDBusConnection bus, QObject* parent = nullptr);

    Authorization authorization() const override;
    // Asks only while the user was never asked; without an ask hook the answer is "not allowed"
    // and nothing is stored, so a later request can still ask.
    Task<bool> requestAuthorization(Options options) override;
    // Asks whatever the stored answer; without an ask hook nothing changes.
    Task<Authorization> askAgain(Options options) override;
    // Only while allowed; false when the desktop did not take it.
    Task<bool> post(Request request) override;

    void setAsk(Ask ask) { ask_ = std::move(ask); }
    // The user's own choice (our settings page).
    void setAllowed(bool allowed);

private slots:
    void onActionInvoked(uint id, const QString& action);

private:
    Settings settings_;
    QDBusConnection bus_;
    Ask ask_;
    QMap<uint, QString> posted_; // desktop id → our identifier
};

} // namespace vm
