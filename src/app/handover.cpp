/*
 * Waits for a newly started instance to report, polling its process meanwhile. expect arms the
 * timer; then either reported ends the wait and queues quit, or fail ends it and this instance
 * goes on. A pid_ of 0 means nothing is awaited, so a late or repeated report returns false.
 */
#include "app/handover.h"

#include <QMetaObject>

#include <cerrno>
#include <csignal>

namespace vm {
namespace {
constexpr int pollMs = 100;
} // namespace

Handover& Handover::shared() {
    static Handover* handover = new Handover; // lives as long as the process
    return *handover;
}

void Handover::expect(qint64 pid, std::function<void()> quit, std::function<void(const QString&)> log, int waitMs) {
    pid_ = pid;
    quit_ = std::move(quit);
    log_ = std::move(log);
    // Counts polls, not time: 250 ms gives 2 polls, as the division drops the rest.
    left_ = waitMs / pollMs;
    poll_.setInterval(pollMs);
    // Without this a second expect would leave two handlers, each counting down left_.
    poll_.disconnect();
    connect(&poll_, &QTimer::timeout, this, [this] {
        // Started detached, the new instance is not our child: signal 0 only asks whether it runs.
        if (::kill(pid_t(pid_), 0) != 0 && errno == ESRCH)
            return fail(QStringLiteral("it ended before it ran"));
        if (--left_ <= 0)
            fail(QStringLiteral("it did not say it runs"));
    });
    poll_.start();
}

bool Handover::reported(qint64 pid) {
    if (pid_ == 0 || pid != pid_)
        return false;
    poll_.stop();
    pid_ = 0;
    if (log_)
        log_(QStringLiteral("settings: the new instance runs (process %1); this one quits").arg(pid));
    // Queued, so the caller gets its result before quit runs.
    if (quit_)
        QMetaObject::invokeMethod(this, quit_, Qt::QueuedConnection);
    return true;
}

void Handover::fail(const QString& why) {
    poll_.stop();
    if (log_)
        log_(QStringLiteral("settings: restart FAILED: the new instance (process %1) %2; Velmarin goes on, the "
                            "language applies at the next launch")
                 .arg(pid_)
                 .arg(why));
    pid_ = 0;
}

} // namespace vm
