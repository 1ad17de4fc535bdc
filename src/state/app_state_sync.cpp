// One sync: upload what is owed, fetch the partner's records, take in what changed, publish
// this side's receipts.

#include "state/app_state.h"

#include "mailbox/mailbox.h"
#include "model/text.h"
#include "state/change_text.h"
#include "platform/off_thread.h"
#include "state/image_bytes.h"
#include "state/sealed_records.h"

#include <QStringList>

namespace vm {

namespace {

QString modeName(EmojiMode mode) { return caseName(mode); }

// The last `keep` entries of a list.
QList<SentEmoji> lastEntries(const QList<SentEmoji>& list, qsizetype keep) {
    // A list no longer than `keep` comes back whole. With 7 entries and a `keep` of 5, mid(2)
    // drops the two oldest.
    return list.size() <= keep ? list : list.mid(list.size() - keep);
}

} // namespace

// Every sync passes through here, one at a time: callers set isSyncing_ before this task begins,
// and a request that comes in meanwhile is queued by requestSync instead of starting a second run.
Task<void> AppState::runSync(SyncSource source) {
    isSyncing_ = true;
    // Stamped at the start and whatever the outcome, so after a failed sync the poll loop waits a
    // full interval, just as after a good one.
    lastCheck_ = now();
    QString failure;
    try {
        co_await syncSteps(source);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // A step that failed unexpectedly must not leave the engine marked as syncing for good.
    if (!failure.isEmpty())
        log(QStringLiteral("[%1] sync FAILED: %2").arg(rawValue(source), failure));
    // Reached after success and after a logged failure alike. It clears the flag and starts the
    // queued request, if there is one.
    finishSync();
}

// The order matters. The take steps compare the partner's records with the seen marks in myOutbox_
// and move those marks; the last step then publishes them as receipts. Without a fetched outbox
// everything after the fetch is skipped, and the marks stay as they were.
Task<void> AppState::syncSteps(SyncSource source) {
    const QString tag = QStringLiteral("[%1] ").arg(rawValue(source));

    // Upload first, unless a debounced emoji upload is about to.
    if (!emojiSaveWaiting_ && myOutbox_.withoutReceipts() != savedOutbox_.withoutReceipts())
        co_await save();

    // Read after the upload, so the fetch time in the log and the metric leaves out the time spent
    // saving.
    const double started = uptime();
    const std::optional<Outbox> fetched = co_await fetchPartnerOutbox(source, tag, started);
    if (!fetched)
        co_return;
    const Outbox& merged = *fetched;

    const double fetchSeconds = uptime() - started;
    const QString elapsed = elapsedText(fetchSeconds);
    const Metric fetchMetric =
        metric(Metric::Kind::cloud, QStringLiteral("fetch"), fetchSeconds * 1000, rawValue(source));

    // A copy, because the next line replaces partnerOutbox_ and the steps below still need the
    // previous state to tell what is new.
    const Outbox old = partnerOutbox_;
    setPartnerOutbox(merged);

    // Before the first successful fetch there is no earlier one to compare with, so deliveries and
    // pet or mood differences are not reported. Emojis, notes and photos are still taken in, since
    // they are checked against this side's own seen marks.
    const bool wasFetched = hasFetchedPartner_;
    if (wasFetched)
        noticeDeliveries(old, merged, source);
    hasFetchedPartner_ = true;

    noticePartnerLaunch(merged, old, tag);
    takeTogetherSince(merged, tag);

    QStringList changes;
    if (wasFetched)
        changes << petAndMoodChanges(merged, old);
    if (std::optional<QString> item = takeEmojis(merged, source))
        changes << *item;
    if (std::optional<QString> item = takeWhisper(merged, source))
        changes << *item;
    // Last of the take steps because it waits for a download: emojis and notes are shown without
    // waiting for it. A failed download adds no change and is tried again by a later sync.
    if (std::optional<QString> item = co_await takePhoto(merged, source))
        changes << *item;

    if (!changes.isEmpty()) {
        // A recent stamp makes checkInterval choose the quicker checks. The launch sync leaves it
        // alone; start() has already set a boost of its own.
        if (source != SyncSource::launch)
            lastActivity_ = now();
        log(tag + QStringLiteral("found ") + changes.join(QStringLiteral(", ")) +
                QStringLiteral("; fetch ") + elapsed,
            fetchMetric);
    } else if (source != SyncSource::poll) {
        // A poll that finds nothing stays silent, or the log would gain a line at each interval.
        log(tag + QStringLiteral("no change found; fetch ") + elapsed, fetchMetric);
    }

    // True when a take step moved a seen mark, when the heartbeat changed lastSeen, or when an
    // earlier receipts upload failed, since savedReceipts_ moves only on success. Storing locally
    // first keeps the marks even if this upload fails too.
    if (Receipts(myOutbox_) != savedReceipts_) {
        storeMyOutbox();
        co_await saveReceipts();
    }
}

// Gives nothing both when the partner has no records and when the fetch failed; the caller stops
// in either case, and the difference shows only in the log.
Task<std::optional<Outbox>> AppState::fetchPartnerOutbox(SyncSource source, const QString& tag, double started) {
    Outbox merged;
    QString failure;
    try {
        const OutboxAndReceipts fetched = co_await mailbox_.fetchOutboxAndReceipts(pairing_.partnerId);
        // One of the two records is enough to go on.
        if (!fetched.outbox && !fetched.receipts) {
            if (source != SyncSource::poll)
                log(tag + QStringLiteral("partner has no outbox yet"));
            co_return std::nullopt;
        }
        std::optional<Receipts> receipts;
        if (fetched.receipts)
            receipts = openRecord<Receipts>(key_, *fetched.receipts);
        // Receipts without an outbox are merged into an empty one, so delivery marks still arrive.
        // If opening either record throws, the whole fetch counts as failed and neither is used.
        const Outbox outbox = fetched.outbox ? openRecord<Outbox>(key_, *fetched.outbox) : Outbox{};
        merged = outbox.merging(receipts);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!failure.isEmpty()) {
        log(tag + QStringLiteral("fetch FAILED: ") + failure,
            metric(Metric::Kind::cloud, QStringLiteral("fetch"), (uptime() - started) * 1000,
                   rawValue(source) + QStringLiteral(" FAILED ") + failure));
        co_return std::nullopt;
    }
    co_return merged;
}

void AppState::noticePartnerLaunch(const Outbox& merged, const Outbox& old, const QString& tag) {
    // The partner just started: check quickly for a while, as it does.
    if (!merged.launchedAt || merged.launchedAt == old.launchedAt)
        return;
    // Counted from the partner's launch, not from now: with a boost of 60 s, a launch noticed 20 s
    // late leaves 40 s. One that has already run out is ignored, and a boost that ends later is
    // never shortened.
    const Date until = merged.launchedAt->adding(boostLength);
    if (until > now() && until > boostUntil_.value_or(Date::distantPast())) {
        boostUntil_ = until;
        log(tag + QStringLiteral("partner started Velmarin: checking every %1 for a while")
                      .arg(durationText(boostedInterval)));
    }
}

// Equal dates change nothing. If both sides have a date, the partner's must have the strictly
// later stamp, and a missing stamp counts as the distant past, so a tie keeps this side's date.
void AppState::takeTogetherSince(const Outbox& merged, const QString& tag) {
    // The later choice wins; a side without a date takes the partner's.
    if (merged.togetherSince && merged.togetherSince != togetherSince_ &&
        (!togetherSince_ || merged.togetherSinceSetAt.value_or(Date::distantPast()) >
                                myOutbox_.togetherSinceSetAt.value_or(Date::distantPast()))) {
        setTogetherSinceValue(merged.togetherSince);
        store_.setTogetherSince(merged.togetherSince);
        // The partner's stamp is taken over with the date. A fresh stamp would make this side look
        // like the later chooser and could override a choice the partner made in between.
        changeMyOutbox([&](Outbox& o) {
            o.togetherSince = merged.togetherSince;
            o.togetherSinceSetAt = merged.togetherSinceSetAt;
        });
        storeMyOutbox();
        log(tag + QStringLiteral("got together-since date"));
        saveSoon();
    }
}

QStringList AppState::petAndMoodChanges(const Outbox& merged, const Outbox& old) {
    QStringList changes;
    if (merged.petAdoption != old.petAdoption || merged.petCare != old.petCare || merged.petLook != old.petLook)
        changes << QStringLiteral("pet");
    if (!sameText(merged.mood, old.mood)) {
        changes << QStringLiteral("mood ") + merged.mood.value_or(QStringLiteral("cleared"));
        // A cleared mood is logged but marks nothing as unseen.
        if (merged.mood && isNotchOpen_ &&
            !(visibleTab_ == NotchTab::home || visibleTab_ == NotchTab::mood))
            addUnseen(NotchTab::home);
    }
    return changes;
}

// Works on running totals, not on single emojis: 12 sent with 9 seen gives 3 new ones. A total
// below the seen mark, say 4 against 9, becomes 0 instead of -5.
std::optional<QString> AppState::takeEmojis(const Outbox& merged, SyncSource source) {
    // Counts come from the other machine: saturate rather than overflow.
    qint64 n = saturatingSub(merged.emojisSent, myOutbox_.seenEmojis);
    if (n < 0)
        n = 0;
    const QList<SentEmoji> list = merged.newestEmojis(n);
    if (list.isEmpty())
        return std::nullopt;
    // Set to the partner's total rather than raised by the length of the list, so the same emojis
    // are not taken again. The partner reads this mark as its delivery receipt.
    changeMyOutbox([&](Outbox& o) { o.seenEmojis = merged.emojisSent; });
    // While hidden, batches are collected instead of shown. The count keeps the full total but the
    // list is trimmed: if 5 are kept, batches of 4 and 3 give a count of 7 with the last 5 emojis.
    if (hiddenUntil_ && *hiddenUntil_ > now()) {
        if (heldEmojis_) {
            heldEmojis_->count = saturatingAdd(heldEmojis_->count, n);
            heldEmojis_->emojis = lastEntries(heldEmojis_->emojis + list, recentEmojisKept);
        } else {
            heldEmojis_ = HeldEmojis{n, lastEntries(list, recentEmojisKept)};
        }
    } else if (onEmojisArrived_) {
        onEmojisArrived_(n, list);
    }
    QString chars;
    for (const SentEmoji& e : list)
        chars += e.character;
    const SentEmoji& newest = list.last();
    QString item = QStringLiteral("%1 emoji %2 (%3").arg(n).arg(chars, modeName(newest.mode));
    if (newest.sentAt)
        item += QStringLiteral(", sent ") + elapsedText(now().since(*newest.sentAt)) + QStringLiteral(" ago");
    if (newest.sentAt)
        recordArrival(QStringLiteral("emoji"), *newest.sentAt, source);
    return item + QStringLiteral(")");
}

std::optional<QString> AppState::takeWhisper(const Outbox& merged, SyncSource source) {
    // A new whisper becomes the banner, unless it is on screen already.
    if (!merged.message || merged.message->id == myOutbox_.seenMessageId)
        return std::nullopt;
    const Message& message = *merged.message;
    // Marked as seen even when no banner is set, because the open tab counts as having shown it.
    changeMyOutbox([&](Outbox& o) { o.seenMessageId = message.id; });
    const bool onScreen = isNotchOpen_ && (visibleTab_ == NotchTab::home || visibleTab_ == NotchTab::note);
    if (!onScreen) {
        setBanner(message);
        store_.save<Message>(message, QStringLiteral("banner"));
        // Cleared so that the new banner does not inherit the start time of the one before.
        setBannerStartedAt(std::nullopt);
        if (isNotchOpen_)
            addUnseen(NotchTab::note);
    }
    const QString item = QStringLiteral("note (%1, sent %2 ago)")
                             .arg(caseName(message.mode), elapsedText(now().since(message.sentAt)));
    recordArrival(QStringLiteral("note"), message.sentAt, source);
    return item;
}

Task<std::optional<QString>> AppState::takePhoto(const Outbox& merged, SyncSource source) {
    // A new photo is downloaded; until that works it is not marked as seen.
    if (!merged.photo || merged.photo->id == myOutbox_.seenPhotoId)
        co_return std::nullopt;
    const SentPhoto photo = *merged.photo;
    if (!co_await downloadPartnerPhoto())
        co_return std::nullopt;
    changeMyOutbox([&](Outbox& o) { o.seenPhotoId = photo.id; });
    // Unlike moods and notes, a photo is also marked as unseen while the notch is closed.
    if (!isNotchOpen_ || visibleTab_ != NotchTab::home)
        addUnseen(NotchTab::home);
    const QString item = QStringLiteral("photo (sent %1 ago)").arg(elapsedText(now().since(photo.sentAt)));
    recordArrival(QStringLiteral("photo"), photo.sentAt, source);
    co_return item;
}

// Compares the partner's seen marks, which refer to what this side sent, between two fetches. It
// only logs and records metrics.
void AppState::noticeDeliveries(const Outbox& old, const Outbox& fresh, SyncSource source) {
    if (old.seenEmojis < fresh.seenEmojis) {
        const qint64 n = fresh.seenEmojis;
        std::optional<Date> sentAt;
        // Only the last emoji's send time is looked up, so an age is given only if the partner has
        // caught up. With 8 sent and 6 seen, the line has no age.
        if (n == myOutbox_.emojisSent && myOutbox_.lastEmoji)
            sentAt = myOutbox_.lastEmoji->sentAt;
        QString text = QStringLiteral("delivered: partner showed emojis up to #%1").arg(n);
        if (sentAt) {
            const double ago = now().since(*sentAt);
            log(text + QStringLiteral(" (last sent %1 ago)").arg(elapsedText(ago)),
                metric(Metric::Kind::delivered, QStringLiteral("emoji"), ago * 1000, rawValue(source)));
        } else {
            log(text);
        }
    }
    // The mark must be new and match the note now in the outbox; a receipt for a note since
    // replaced is not reported.
    if (fresh.seenMessageId != old.seenMessageId && myOutbox_.message &&
        fresh.seenMessageId == myOutbox_.message->id) {
        const double ago = now().since(myOutbox_.message->sentAt);
        log(QStringLiteral("delivered: partner showed my note (sent %1 ago)").arg(elapsedText(ago)),
            metric(Metric::Kind::delivered, QStringLiteral("note"), ago * 1000, rawValue(source)));
    }
    if (fresh.seenPhotoId != old.seenPhotoId && myOutbox_.photo &&
        fresh.seenPhotoId == myOutbox_.photo->id) {
        const double ago = now().since(myOutbox_.photo->sentAt);
        log(QStringLiteral("delivered: partner downloaded my photo (sent %1 ago)").arg(elapsedText(ago)),
            metric(Metric::Kind::delivered, QStringLiteral("photo"), ago * 1000, rawValue(source)));
    }
}

// The send time comes from the partner's record and is compared with this machine's clock, so a
// clock difference goes straight into the figure and can make it negative.
void AppState::recordArrival(const QString& name, Date sentAt, SyncSource source) {
    diagnostics_.record(metric(Metric::Kind::arrival, name, now().since(sentAt) * 1000, rawValue(source)));
}

// True only once the photo is both saved and set. A missing photo gives false without a log line;
// a refusal or an error gives false with one.
Task<bool> AppState::downloadPartnerPhoto() {
    const double started = uptime();
    QString failure;
    try {
        const std::optional<QByteArray> sealed = co_await mailbox_.fetchPhoto(pairing_.partnerId);
        if (!sealed)
            co_return false;
        const QByteArray jpeg = openSealed(*sealed, key_);
        // Decoded before anything is written: bytes that are no photo we take must not replace
        // the photo we have, nor be marked as seen. Decoding a large photo takes long: off the
        // main thread.
        // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
        auto decoding = offThread([jpeg] { return decodePartnerPhoto(jpeg); }, clock_);
        PartnerPhoto decoded = co_await decoding;
        // Thrown to reach the handler below, so a refused photo is logged and measured like a
        // failed download.
        if (decoded.image.isNull())
            throw RecordError(QStringLiteral("the partner's photo was refused: ") + decoded.refusal);
        QImage image = std::move(decoded.image);
        // The received bytes are stored, not the decoded image, which may have been scaled down.
        photos_.save(jpeg, true);
        setPartnerPhoto(std::move(image));
        const qint64 kb = jpeg.size() / 1024;
        const double seconds = uptime() - started;
        log(QStringLiteral("photo downloaded (%1 KB) in %2").arg(kb).arg(elapsedText(seconds)),
            metric(Metric::Kind::cloud, QStringLiteral("photo download"), seconds * 1000,
                   QStringLiteral("%1 KB").arg(kb)));
        co_return true;
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    log(QStringLiteral("photo download FAILED: ") + failure,
        metric(Metric::Kind::cloud, QStringLiteral("photo download"), (uptime() - started) * 1000,
               QStringLiteral("FAILED ") + failure));
    co_return false;
}

} // namespace vm
