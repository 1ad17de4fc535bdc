// The actions through which the app changes this side of the couple state, and the notch's
// bookkeeping of what the user sees.

#include "state/app_state.h"

#include "mailbox/mailbox.h"
#include "model/calendar.h"
#include "model/constants.h"
#include "state/change_text.h"
#include "state/image_bytes.h"
#include "state/sealed_records.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>

#include <algorithm>

namespace vm {

// The result can hold one more than `keep`. With 15 actions and a keep of 12, cut is 3; if the
// newest feeding is at index 1, it goes in front of actions 3 to 14, making 13. After the next
// action there are 14, cut is 2, and the feeding at index 0 is carried over again.
QList<PetAction> keepCare(QList<PetAction> care, qsizetype keep) {
    if (care.size() <= keep)
        return care;
    const qsizetype cut = care.size() - keep;
    qsizetype newestFeed = -1;
    for (qsizetype i = care.size() - 1; i >= 0; --i) {
        if (care[i].care == PetCare::feed) {
            newestFeed = i;
            break;
        }
    }
    // Dropping the last feeding would make a fed pet read as starving.
    QList<PetAction> kept;
    if (newestFeed >= 0 && newestFeed < cut)
        kept.append(care[newestFeed]);
    kept += care.mid(cut);
    return kept;
}

// The outbox is stored locally at once, while the upload goes through scheduleEmojiSave(), which
// debounces it. emojiStatus() compares the count raised here with the saved and seen counts.
void AppState::sendEmoji(const QString& emoji, EmojiMode mode) {
    const Date t = now();
    lastActivity_ = t;
    changeMyOutbox([&](Outbox& o) {
        o.emojisSent = saturatingAdd(o.emojisSent, 1);
        const SentEmoji sent{emoji, mode, t};
        o.lastEmoji = sent;
        QList<SentEmoji> recent = o.recentEmojis.value_or(QList<SentEmoji>{});
        recent.append(sent);
        // The oldest go first: with 25 in the list, mid(1) leaves the newest 24.
        if (recent.size() > recentEmojisKept)
            recent = recent.mid(recent.size() - recentEmojisKept);
        o.recentEmojis = recent;
    });
    storeMyOutbox();
    log(QStringLiteral("tap: emoji #%1 %2 (%3)").arg(myOutbox_.emojisSent).arg(emoji, caseName(mode)));
    scheduleEmojiSave();
}

bool AppState::sendNote(const QString& text, BannerMode mode) {
    // From here on check.text is used, not the raw text, so what is sent is what the check
    // accepted.
    const NoteCheck check = checkNoteText(text);
    if (check.kind != NoteCheck::Kind::accepted)
        return false;
    const Date t = now();
    lastActivity_ = t;
    const Message message{QUuid::createUuid(), check.text, mode, t};
    changeMyOutbox([&](Outbox& o) {
        // The current note has to move to the earlier ones before the new one overwrites it.
        if (o.message)
            o.earlierMessages = o.pushingEarlier(*o.message);
        o.message = message;
    });
    storeMyOutbox();
    log(QStringLiteral("tap: note (%1 words, %2)").arg(noteWordCount(check.text)).arg(caseName(mode)));
    saveSoon();
    return true;
}

// The JPEG is taken by value because the coroutine can be suspended long after the caller's own
// bytes are gone.
Task<bool> AppState::sendPhoto(QByteArray jpeg) {
    lastActivity_ = now();
    const qint64 kb = jpeg.size() / 1024;
    log(QStringLiteral("tap: photo (%1 KB)").arg(kb));
    // One photo send at a time, in the order they were asked for: the cloud keeps one photo, and
    // a failed send puts back the file it found, which an overlapping send may have replaced.
    const TaskGate::Pass pass = co_await photoGate_.enter(clock_);
    // Taken after the gate, so time spent waiting for an earlier photo does not count as upload
    // time.
    const double start = uptime();

    // The local file is written before the upload, and put back if the upload fails: a write
    // that failed after the upload would leave the cloud with a photo the outbox never names.
    const QString minePath = photos_.filePath(false);
    // No value means there was no file, and restoring then removes the new one; an empty file
    // would be put back as empty.
    std::optional<QByteArray> previous;
    if (QFile file(minePath); file.open(QIODevice::ReadOnly))
        previous = file.readAll();
    bool wroteLocal = false;
    // Also when the caller's task is cancelled or destroyed during the upload.
    auto restore = qScopeGuard([&] {
        if (!wroteLocal)
            return;
        // The guard also runs while an exception unwinds, and one escaping from it would end the
        // program.
        try {
            if (previous)
                photos_.save(*previous, false);
            else
                QFile::remove(minePath);
        } catch (const std::exception&) {
        }
    });
    QString failure;
    try {
        // Sealing comes before the local write, so a failure here leaves the old file untouched
        // and the guard has nothing to undo.
        const QByteArray sealed = seal(jpeg, key_);
        photos_.save(jpeg, false);
        wroteLocal = true;
        co_await mailbox_.putPhoto(sealed, pairing_.myId);
    } catch (const Cancelled&) {
        // Cancellation is passed on and not logged as a failed upload; the guard puts the old file
        // back on the way out.
        throw;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    const double seconds = uptime() - start;
    if (!failure.isEmpty()) {
        log(QStringLiteral("photo upload FAILED: ") + failure,
            metric(Metric::Kind::cloud, QStringLiteral("photo upload"), seconds * 1000,
                   QStringLiteral("FAILED ") + failure));
        co_return false;
    }
    // The cloud has the new photo now. Without this, the guard would bring back the old file at
    // the end, or on a cancellation during save().
    restore.dismiss();
    log(QStringLiteral("photo uploaded in ") + elapsedText(seconds),
        metric(Metric::Kind::cloud, QStringLiteral("photo upload"), seconds * 1000,
               QStringLiteral("%1 KB").arg(kb)));
    setMyPhoto(decodeImage(jpeg));
    // The new id is what photoStatus() goes by, so the same picture sent again counts as a new
    // photo.
    changeMyOutbox([&](Outbox& o) { o.photo = SentPhoto{QUuid::createUuid(), now()}; });
    storeMyOutbox();
    co_await save();
    co_return true;
}

void AppState::setMood(const std::optional<QString>& mood) {
    lastActivity_ = now();
    changeMyOutbox([&](Outbox& o) { o.mood = mood; });
    storeMyOutbox();
    log(QStringLiteral("tap: mood ") + mood.value_or(QStringLiteral("cleared")));
    saveSoon();
}

void AppState::adoptPet(PetKind kind, const QString& name) {
    // pet() looks at both outboxes, so a partner's adoption already fetched blocks this one too.
    if (pet())
        return; // one pet per couple, adopted by whoever is first
    QString chosen = name.trimmed();
    if (chosen.isEmpty())
        chosen = defaultPetNames().at(kind);
    const Date t = now();
    changeMyOutbox([&](Outbox& o) { o.petAdoption = PetAdoption{kind, chosen, t}; });
    storeMyOutbox();
    log(QStringLiteral("tap: adopted a ") + caseName(kind));
    scheduleReceiptsSave();
}

void AppState::care(PetCare what) {
    if (!pet())
        return;
    const Date t = now();
    lastActivity_ = t;
    changeMyOutbox([&](Outbox& o) {
        QList<PetAction> list = o.petCare.value_or(QList<PetAction>{});
        list.append(PetAction{what, t});
        o.petCare = keepCare(std::move(list), petCareKept);
    });
    storeMyOutbox();
    log(QStringLiteral("tap: pet ") + caseName(what));
    // Pet changes go up by the receipts route, which waits out a quiet period, instead of the
    // immediate saveSoon().
    scheduleReceiptsSave();
}

void AppState::setPetLook(std::optional<PetCoat> coat, std::optional<PetAccessory> accessory) {
    const std::optional<Pet> current = pet();
    if (!current)
        return;
    // A look is always stored whole: the part not given is filled in from the current look, so
    // changing the coat keeps the accessory.
    const PetLook look{coat.value_or(current->look.coat), accessory.value_or(current->look.accessory), now()};
    changeMyOutbox([&](Outbox& o) { o.petLook = look; });
    storeMyOutbox();
    log(QStringLiteral("tap: pet look"));
    scheduleReceiptsSave();
}

void AppState::setTogetherSince(Date date) {
    // Cut to local midnight, so 14:30 and 20:00 on one day give the same value, and the second
    // call returns below without an upload.
    const Date day = instantOf(localDay(date), QTime(0, 0));
    if (togetherSince_ == day)
        return;
    setTogetherSinceValue(day);
    store_.setTogetherSince(day);
    const Date t = now();
    changeMyOutbox([&](Outbox& o) {
        o.togetherSince = day;
        o.togetherSinceSetAt = t;
    });
    storeMyOutbox();
    log(QStringLiteral("changed together-since date"));
    saveSoon();
}

void AppState::hide(Date until) {
    setHiddenUntil(until);
    store_.setHiddenUntil(until);
    changeMyOutbox([&](Outbox& o) { o.awayUntil = until; });
    storeMyOutbox();
    const QString when =
        until == Date::distantFuture()
            ? QStringLiteral("I'm back")
            : QLocale().toString(until.toQDateTime().toTimeZone(currentTimeZone()).time(), QLocale::ShortFormat);
    log(QStringLiteral("hidden until ") + when);
    saveSoon();
    // Must follow setHiddenUntil(), since scheduleReturn() reads hiddenUntil_. Hiding again while
    // hidden thus replaces the earlier end.
    scheduleReturn();
    if (onHiddenChanged_)
        onHiddenChanged_();
}

void AppState::scheduleReturn() {
    returnTask_ = ScopedTask{};
    // An open-ended hiding gets no timer and lasts until showAgain() is called.
    if (!hiddenUntil_ || *hiddenUntil_ == Date::distantFuture())
        return;
    returnTask_ = launch(returnTaskBody(*hiddenUntil_));
}

Task<void> AppState::returnTaskBody(Date until) {
    // Continuous time: a hiding until 06:00 ends at 06:00 even when the machine slept meanwhile.
    // The wall clock is read again every so often, so a clock set or corrected meanwhile (as on
    // waking) moves the end with it.
    try {
        // With 150 seconds left it sleeps 60, 60 and then 30, reading the clock before each. An
        // end already past gives a sleep of zero.
        do {
            const double left = until.since(now());
            co_await sleep(clock_, std::clamp(left, 0.0, wallClockRecheck), Clock::Kind::Continuous);
        } while (now() < until);
    } catch (const Cancelled&) {
    }
    // The catch above swallows the cancellation, so it is asked for here; otherwise a replaced
    // timer would end the new hiding early.
    if (co_await isCancelled())
        co_return;
    // Stays the last step, because showAgain() lets go of returnTask_, the task that is running
    // this.
    showAgain();
}

void AppState::showAgain() {
    returnTask_ = ScopedTask{};
    if (!hiddenUntil_)
        return;
    setHiddenUntil(std::nullopt);
    store_.setHiddenUntil(std::nullopt);
    changeMyOutbox([](Outbox& o) { o.awayUntil.reset(); });
    storeMyOutbox();
    log(QStringLiteral("shown again"));
    // Forgets the old start so that bannerAppeared() can record a new one when the banner shows
    // again.
    setBannerStartedAt(std::nullopt);
    saveSoon();
    if (onHiddenChanged_)
        onHiddenChanged_();
    if (heldEmojis_) {
        // Taken out and reset before the callback, so the held emojis are handed over once even if
        // the callback comes back into this state.
        const HeldEmojis held = std::move(*heldEmojis_);
        heldEmojis_.reset();
        if (onEmojisArrived_)
            onEmojisArrived_(held.count, held.emojis);
    }
}

void AppState::notchOpened() {
    isNotchOpen_ = true;
    clearBanner();
}

void AppState::clearBanner() {
    setBanner(std::nullopt);
    // The stored copy goes too, or the next start would load the banner again.
    store_.save<Message>(std::nullopt, QStringLiteral("banner"));
    setBannerStartedAt(std::nullopt);
}

void AppState::setVisibleTab(std::optional<NotchTab> tab) {
    visibleTab_ = tab;
    // No visible tab marks nothing as seen; the unseen set stays as it is.
    if (!tab)
        return;
    auto next = unseen_;
    next.erase(*tab);
    setUnseen(std::move(next));
    if (*tab == NotchTab::note)
        clearBanner();
}

void AppState::bannerAppeared() {
    // Only the first appearance sets the start. Repeated calls leave it alone, so the expiry
    // checked at the next launch counts from that first showing.
    if (banner_ && !bannerStartedAt_)
        setBannerStartedAt(now());
}

} // namespace vm
