/*
 * Sends notifications over D-Bus and keeps the user's permission as one stored setting. Both ways
 * of asking write the answer through setAllowed and read it back through authorization, which post
 * also checks before sending. A successful post records the id the desktop returned in posted_,
 * and a later ActionInvoked signal looks that id up to emit activated.
 */
#include "platform/desktop_notifications.h"

#include "velmarin/BuildConfig.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace vm {

DesktopNotifications::DesktopNotifications(Settings settings, QDBusConnection bus, QObject* parent)
    : Notifications(parent), settings_(std::move(settings)), bus_(std::move(bus)) {
    if (bus_.isConnected()) {
        bus_.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(service),
                     QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    }
}

Notifications::Authorization DesktopNotifications::authorization() const {
    const std::optional<bool> allowed = settings_.boolean(QString::fromLatin1(settingKey));
    if (!allowed)
        return Authorization::notDetermined;
    return *allowed ? Authorization::authorized : Authorization::denied;
}

void DesktopNotifications::setAllowed(bool allowed) {
    // Compares the state before and after the write, so storing the same answer again emits
    // nothing, while a first refusal (notDetermined to denied) does.
    const Authorization before = authorization();
    settings_.setBoolean(QString::fromLatin1(settingKey), allowed);
    if (authorization() != before)
        emit authorizationChanged();
}

Task<bool> DesktopNotifications::requestAuthorization(Options options) {
    if (authorization() == Authorization::notDetermined && ask_) {
        if (const std::optional<bool> allowed = co_await ask_(options))
            setAllowed(*allowed);
    }
    // Read anew after the wait: a dismissed question stored nothing, so a state that is still
    // notDetermined gives false.
    co_return authorization() == Authorization::authorized;
}

Task<Notifications::Authorization> DesktopNotifications::askAgain(Options options) {
    if (ask_) {
        if (const std::optional<bool> allowed = co_await ask_(options))
            setAllowed(*allowed);
    }
    co_return authorization();
}

Task<bool> DesktopNotifications::post(Request request) {
    if (authorization() != Authorization::authorized || !bus_.isConnected())
        co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                      QString::fromLatin1(service), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(build::appId));
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // Plain text: the desktop may read the body as markup, and names come from the partner.
    auto escape = [](const QString& text) { return text.toHtmlEscaped(); };
    // The argument types must match the Notify signature, hence uint(0) and int(-1): 0 replaces no
    // earlier notification, -1 leaves the display time to the desktop. The action key "default"
    // stands for a click on the notification itself.
    call << QStringLiteral("Velmarin") << uint(0) << QString() << request.title << escape(request.body)
         << QStringList{QStringLiteral("default"), QString()} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    co_await nextSignal(watcher, &QDBusPendingCallWatcher::finished);
    // The reply shares the call's result, so it stays readable once the watcher is scheduled for
    // deletion.
    QDBusPendingReply<uint> reply = *watcher;
    watcher->deleteLater();
    if (reply.isError())
        co_return false;
    posted_.insert(reply.value(), request.identifier);
    co_return true;
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action) {
    Q_UNUSED(action);
    // The signal can concern another application's notification, so an id not in posted_ is
    // ignored.
    const auto it = posted_.constFind(id);
    if (it != posted_.constEnd())
        emit activated(*it);
}

} // namespace vm
