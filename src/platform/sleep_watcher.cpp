#include "platform/sleep_watcher.h"

#include <QDBusConnection>

namespace vm {

LogindSleepWatcher::LogindSleepWatcher(QObject* parent) : SleepWatcher(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    listening_ = bus.connect(QStringLiteral("org.freedesktop.login1"),
                             QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"),
                             QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void LogindSleepWatcher::onPrepareForSleep(bool sleeping) {
    // The same signal announces the way down (true) and the way back (false).
    if (!sleeping)
        emit woke();
}

} // namespace vm
