#include "support/run_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace vm::test {

bool pumpUntil(const std::function<bool()>& cond, VirtualClock* clock, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (clock)
            clock->runDue();
        if (cond())
            return true;
        if (deadline.hasExpired())
            return false;
        // Sleeps until something happens (a socket, a posted event) or 5 ms pass.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, [] {});
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace vm::test
