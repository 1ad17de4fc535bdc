/*
 * Combines the screen saver's state with logind's lock and idle hints into one away answer, and
 * emits a signal when that answer changes. Each source is followed by subscribing to its change
 * signal and then asking for its present state without blocking. Replies and signals end in the
 * same slots, which update the away flags through set(). A bus that isn't connected leaves its
 * flags false.
 */
#include "platform/screen_presence.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <unistd.h>

namespace vm {

namespace {

const QString saverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString saverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString login = QStringLiteral("org.freedesktop.login1");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

ScreenPresence::ScreenPresence(QDBusConnection session, QDBusConnection system, QObject* parent)
    : QObject(parent), session_(std::move(session)), system_(std::move(system)) {
    if (session_.isConnected()) {
        // From whoever serves the screen saver's interface there (desktops differ in the name).
        session_.connect(QString(), saverPath, saverService, QStringLiteral("ActiveChanged"), this,
                         SLOT(onSaverActive(bool)));
        // The signal tells only of changes, so the present state is asked for, after subscribing
        // so that no change in between is missed.
        askSaver();
    }
    if (system_.isConnected())
        findSession();
}

void ScreenPresence::set(bool& flag, bool value) {
    // Compares the combined answer, not the flag: if the saver starts and then the session locks,
    // awayChanged(true) is emitted once, and awayChanged(false) only when both have ended.
    const bool was = isAway();
    flag = value;
    if (isAway() != was)
        emit awayChanged(isAway());
}

void ScreenPresence::onSaverActive(bool active) { set(saverActive_, active); }

void ScreenPresence::askSaver() {
    const auto call = QDBusMessage::createMethodCall(saverService, saverPath, saverService, QStringLiteral("GetActive"));
    // Owned by this object, so a reply that comes after its destruction calls nothing.
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<bool> reply = *w;
        if (reply.isValid())
            onSaverActive(reply.value());
    });
}

void ScreenPresence::findSession() {
    // This process's own session: the one logind files it under.
    auto call = QDBusMessage::createMethodCall(login, QStringLiteral("/org/freedesktop/login1"),
                                               QStringLiteral("org.freedesktop.login1.Manager"),
                                               QStringLiteral("GetSessionByPID"));
    // The method takes an unsigned 32-bit argument, and D-Bus matches types exactly; a signed pid
    // would not fit.
    call << static_cast<uint>(::getpid());
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        // Without a session there is nothing to follow: locked_ and idle_ stay false.
        if (!reply.isValid())
            return;
        sessionPath_ = reply.value().path();
        system_.connect(login, sessionPath_, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                        SLOT(onSessionProperties(QString, QVariantMap, QStringList)));
        readSession();
    });
}

void ScreenPresence::readSession() {
    auto call = QDBusMessage::createMethodCall(login, sessionPath_, propertiesInterface, QStringLiteral("GetAll"));
    call << sessionInterface;
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *w;
        // The empty invalidated list keeps this call from starting another read.
        if (reply.isValid())
            onSessionProperties(sessionInterface, reply.value(), {});
    });
}

void ScreenPresence::onSessionProperties(const QString& interface, const QVariantMap& changed,
                                         const QStringList& invalidated) {
    if (interface != sessionInterface)
        return;
    const QString lockedHint = QStringLiteral("LockedHint"), idleHint = QStringLiteral("IdleHint"),
                  type = QStringLiteral("Type");
    // Invalidated properties come by name without a value, so they are fetched again.
    if (invalidated.contains(lockedHint) || invalidated.contains(idleHint))
        readSession();
    if (changed.contains(type)) {
        const QString t = changed.value(type).toString();
        // Kept for later messages, which may carry IdleHint without Type. With Type "tty", idle_
        // stays false even when IdleHint is true.
        graphical_ = t == QLatin1String("x11") || t == QLatin1String("wayland");
    }
    if (changed.contains(idleHint))
        idleHint_ = changed.value(idleHint).toBool();
    if (changed.contains(lockedHint))
        set(locked_, changed.value(lockedHint).toBool());
    set(idle_, graphical_ && idleHint_);
}

} // namespace vm
