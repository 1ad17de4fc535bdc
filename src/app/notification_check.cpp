// The notification check at launch and wake: the permission is logged, asked for once while
// undecided (a dismissed question waits a day before it is asked again), and a refusal brings
// a reminder at most once a day.
#include "app/app_delegate.h"

#include "platform/clock.h"
#include "store/diagnostics.h"

namespace vm {

Metric AppDelegate::stepMetric(const QString& detail) const {
    Metric m(Metric::Kind::step, QStringLiteral("notifications"), 0);
    m.at = s_.clock->now();
    m.detail = detail;
    return m;
}

Task<void> AppDelegate::checkNotifications(bool remind) {
    Notifications* centre = s_.notifications;
    if (!centre)
        co_return;
    const Notifications::Authorization status = centre->authorization();
    const QString word = Notifications::word(status);
    log(QStringLiteral("notifications: ") + word, stepMetric(word));
    if (status == Notifications::Authorization::denied) {
        if (remind)
            co_await remindAboutNotifications();
        co_return;
    }
    if (status != Notifications::Authorization::notDetermined)
        co_return;
    const Settings& defaults = s_.store.defaults();
    const QString dismissedAt = QString::fromLatin1(dismissedAtKey);
    if (const auto last = defaults.date(dismissedAt); last && s_.clock->now().since(*last) < reminderEvery) {
        log(QStringLiteral("notifications: dismissed when last asked; not asking again yet"));
        co_return;
    }
    Notifications::Options badgeOnly;
    badgeOnly.badge = true;
    bool granted = false;
    bool failed = false;
    try {
        granted = co_await centre->requestAuthorization(badgeOnly);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        failed = true; // a failed request counts as refused
    }
    if (granted) {
        log(QStringLiteral("notifications: asked, allowed"), stepMetric(QStringLiteral("allowed when asked")));
    } else if (!failed && centre->authorization() == Notifications::Authorization::notDetermined) {
        // Escape or a closed question is "not now": no refusal, but no question at every wake either.
        defaults.setDate(dismissedAt, s_.clock->now());
        log(QStringLiteral("notifications: asked, dismissed"), stepMetric(QStringLiteral("dismissed when asked")));
    } else {
        log(QStringLiteral("notifications: asked, not allowed"),
            stepMetric(QStringLiteral("refused when asked")));
    }
}

Task<void> AppDelegate::remindAboutNotifications() {
    const Settings& defaults = s_.store.defaults();
    const Date now = s_.clock->now();
    if (const auto last = defaults.date(QString::fromLatin1(remindedAtKey)); last && now.since(*last) < reminderEvery)
        co_return;
    defaults.setDate(QString::fromLatin1(remindedAtKey), now);
    const bool open = s_.askReminder ? co_await s_.askReminder() : false;
    log(QStringLiteral("notifications: reminded, ") +
        (open ? QStringLiteral("opened System Settings") : QStringLiteral("later")));
    if (open && s_.openNotificationSettings)
        s_.openNotificationSettings();
}

} // namespace vm
