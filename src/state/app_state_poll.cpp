// Start, the poll loop and sync requests.

#include "state/app_state.h"

#include "mailbox/mailbox.h"
#include "state/change_text.h"

#include <QPointer>

#include <cmath>

namespace vm {

double AppState::checkInterval() const {
    const Date t = now();
    const double poll = mailbox_.pollInterval();
    // An activity stamp in the future (the clock was set back) still counts as recent.
    const bool recent = lastActivity_ && t.since(*lastActivity_) < activityWindow;
    const bool boosted = boostUntil_ && t < *boostUntil_;
    if (!(recent || boosted || isNotchOpen_))
        return poll;
    double interval = activeInterval;
    if (live_ && live_->partnerHere())
        interval = partnerHereInterval;
    else if (boosted)
        interval = boostedInterval;
    return interval < poll ? interval : poll;
}

void AppState::start() {
    if (started_)
        return;
    started_ = true;
    scheduleReturn();
    boostUntil_ = now().adding(boostLength);
    changeMyOutbox([&](Outbox& o) { o.launchedAt = now(); });
    storeMyOutbox();
    log(QStringLiteral("started: paired with %1 as %2; checks every %3 for a while, then every %4 when idle")
            .arg(pairing_.partnerName,
                 pairing_.role == Pairing::Role::joiner ? QStringLiteral("joiner") : QStringLiteral("inviter"),
                 durationText(checkInterval()), durationText(mailbox_.pollInterval())));
    if (live_) {
        QPointer<AppState> self(this);
        live_->start(
            [self] {
                if (self)
                    self->requestSync(SyncSource::live);
            },
            [self](const QString& note) {
                if (self)
                    self->log(QStringLiteral("live: ") + note);
            });
    }
    syncTask_ = launch(pollLoop());
}

Task<void> AppState::pollLoop() {
    try {
        co_await mailbox_.subscribeForPings(pairing_.partnerId);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        // The subscription reports its own failures.
    }
    if (!isSyncing_) {
        isSyncing_ = true;
        co_await runSync(SyncSource::launch);
    }
    double interval = checkInterval();
    while (!co_await isCancelled()) {
        try {
            co_await sleep(clock_, tick, Clock::Kind::Continuous);
        } catch (const Cancelled&) {
        }
        const Date t = now();

        // Heartbeat. A stamp from the future (the clock was set back) counts as due, or the
        // heartbeat would stop until the clock caught up.
        const Date lastSeen = myOutbox_.lastSeen.value_or(Date::distantPast());
        const double sinceSeen = t.since(lastSeen);
        if (sinceSeen >= heartbeatEvery || sinceSeen < 0) {
            changeMyOutbox([&](Outbox& o) { o.lastSeen = t; });
            storeMyOutbox();
            requestSync(SyncSource::poll);
        }

        const double current = checkInterval();
        if (current != interval) {
            interval = current;
            log(QStringLiteral("checks now every %1 (%2)")
                    .arg(durationText(interval),
                         interval == mailbox_.pollInterval() ? QStringLiteral("idle")
                                                             : QStringLiteral("active")));
        }

        // Likewise a last check in the future counts as due.
        const double sinceCheck = t.since(lastCheck_);
        if ((sinceCheck >= std::floor(interval) || sinceCheck < 0) && !isSyncing_) {
            isSyncing_ = true;
            co_await runSync(SyncSource::poll);
        }
    }
}

void AppState::requestSync(SyncSource source) {
    if (source == SyncSource::wake && live_)
        live_->dropConnection();
    if (isSyncing_) {
        queuedSync_ = source;
        return;
    }
    startSync(source);
}

void AppState::startSync(SyncSource source) {
    // Marked as running before the task exists, so a request in between is queued.
    isSyncing_ = true;
    launch(runSync(source));
}

void AppState::finishSync() {
    isSyncing_ = false;
    if (queuedSync_) {
        const SyncSource next = *queuedSync_;
        queuedSync_.reset();
        startSync(next);
    }
}

} // namespace vm
