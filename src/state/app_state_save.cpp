// Saving and uploading: the outbox and the receipts, each single flight, and the two pacers of
// uploads that user actions cause.

#include "state/app_state.h"

#include "mailbox/mailbox.h"
#include "state/change_text.h"
#include "state/sealed_records.h"

#include <QScopeGuard>

#include <algorithm>

namespace vm {

Task<void> AppState::save() {
    if (isSaving_) {
        saveAgain_ = true;
        co_return;
    }
    isSaving_ = true;
    // Cleared however the loop ends: the caller's task may be cancelled or destroyed mid-upload
    // (a page awaiting sendPhoto), and a flag left set would turn every later save into a no-op.
    const auto done = qScopeGuard([this] { isSaving_ = false; });
    do {
        saveAgain_ = false;
        co_await uploadOutbox();
    } while (saveAgain_ && myOutbox_.withoutReceipts() != savedOutbox_.withoutReceipts());
}

Task<AppState::Upload> AppState::timedUpload(Task<void> call) {
    Upload upload;
    const double start = uptime();
    try {
        co_await std::move(call);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        upload.failure = errorText(e);
    }
    upload.seconds = uptime() - start;
    co_return upload;
}

Task<void> AppState::uploadOutbox() {
    const Outbox s = myOutbox_;
    const QString changes = describeChanges(savedOutbox_, s);
    Task<void> put = mailbox_.putOutbox(sealRecord(key_, s), pairing_.myId);
    const auto [failure, seconds] = co_await timedUpload(std::move(put));
    if (!failure.isEmpty()) {
        log(QStringLiteral("save FAILED (%1), will retry: %2").arg(changes, failure),
            metric(Metric::Kind::cloud, QStringLiteral("save"), seconds * 1000,
                   QStringLiteral("FAILED ") + failure));
        co_return;
    }
    // What was uploaded, not what the outbox has become meanwhile: a newer change still differs.
    setSavedOutbox(s);
    store_.save<Outbox>(s, QStringLiteral("savedOutbox"));
    const bool rang = live_ && live_->partnerHere();
    if (rang)
        live_->ring();
    log(QStringLiteral("saved outbox (%1) in %2%3")
            .arg(changes, elapsedText(seconds), rang ? QStringLiteral(", rang") : QString()),
        metric(Metric::Kind::cloud, QStringLiteral("save"), seconds * 1000, changes));
}

// Single flight like the outbox: two overlapping uploads could finish out of order and leave
// the older receipts in the cloud.
Task<void> AppState::saveReceipts() {
    if (isSavingReceipts_) {
        receiptsAgain_ = true;
        co_return;
    }
    isSavingReceipts_ = true;
    const auto done = qScopeGuard([this] { isSavingReceipts_ = false; });
    do {
        receiptsAgain_ = false;
        co_await uploadReceipts();
    } while (receiptsAgain_ && Receipts(myOutbox_) != savedReceipts_);
}

Task<void> AppState::uploadReceipts() {
    const Receipts r(myOutbox_);
    Task<void> put = mailbox_.putReceipts(sealRecord(key_, r), pairing_.myId);
    const auto [failure, seconds] = co_await timedUpload(std::move(put));
    if (!failure.isEmpty()) {
        log(QStringLiteral("receipts save FAILED, will retry: ") + failure,
            metric(Metric::Kind::cloud, QStringLiteral("save"), seconds * 1000,
                   QStringLiteral("receipts FAILED ") + failure));
        co_return;
    }
    // A heartbeat alone never rings.
    Receipts beatless = r;
    beatless.lastSeen = savedReceipts_.lastSeen;
    const bool rang = beatless != savedReceipts_ && live_ && live_->partnerHere();
    if (rang)
        live_->ring();
    savedReceipts_ = r;
    log(QStringLiteral("saved receipts (seen emojis %1%2) in %3%4")
            .arg(r.seenEmojis)
            .arg(r.petAdoption ? QStringLiteral(", pet") : QString(), elapsedText(seconds),
                 rang ? QStringLiteral(", rang") : QString()),
        metric(Metric::Kind::cloud, QStringLiteral("save"), seconds * 1000, QStringLiteral("receipts")));
}

void AppState::scheduleEmojiSave() {
    if (emojiSaveWaiting_)
        return;
    const double gap = live_ && live_->partnerHere() ? emojiGapPartnerHere : emojiGap;
    // Kept within [0, gap]: a last save stamped in the future (the clock was set back) must not
    // hold the upload back for longer than one gap.
    const double delay = std::clamp(gap - now().since(lastEmojiSave_), 0.0, gap);
    emojiSaveWaiting_ = true;
    launch(emojiSaveTask(delay));
}

Task<void> AppState::emojiSaveTask(double delay) {
    if (delay > 0) {
        try {
            co_await sleep(clock_, delay, Clock::Kind::Continuous);
        } catch (const Cancelled&) {
        }
    }
    lastEmojiSave_ = now();
    emojiSaveWaiting_ = false;
    co_await save();
}

void AppState::scheduleReceiptsSave() {
    if (receiptsSaveWaiting_)
        return;
    receiptsSaveWaiting_ = true;
    launch(receiptsQuietTask());
}

Task<void> AppState::receiptsQuietTask() {
    try {
        co_await sleep(clock_, receiptsQuiet, Clock::Kind::Continuous);
    } catch (const Cancelled&) {
    }
    receiptsSaveWaiting_ = false;
    co_await saveReceipts();
}

void AppState::saveSoon() { launch(save()); }

} // namespace vm
