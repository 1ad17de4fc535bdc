/*
 * Compares, reads and writes the records that the two machines exchange, and combines an outbox
 * with the receipts published beside it. A received outbox goes through read, then merging lays
 * the newer receipts over its own; withoutReceipts gives the form to compare when only sent
 * content matters. The receipt fields are listed by hand in several functions here, which have to
 * stay in step. The helpers at the end clamp count arithmetic to the qint64 range.
 */
#include "model/outbox.h"

#include "model/text.h"

#include <algorithm>
#include <limits>

namespace vm {
namespace {

// The seven receipt fields, which an outbox and a receipts record share.
template <class T>
void readReceiptFields(T& o, const json::ObjectReader& r) {
    // The count is the one required field; the others stay empty when their key is absent. Both
    // record types must keep the same member names for this template to compile.
    o.seenEmojis = r.required<qint64>("seenEmojis");
    o.seenMessageId = r.optional<QUuid>("seenMessageId");
    o.seenPhotoId = r.optional<QUuid>("seenPhotoId");
    o.petAdoption = r.optional<PetAdoption>("petAdoption");
    o.petLook = r.optional<PetLook>("petLook");
    o.petCare = r.optional<QList<PetAction>>("petCare");
    o.lastSeen = r.optional<Date>("lastSeen");
}

} // namespace

QString label(EmojiMode mode) {
    return mode == EmojiMode::notch ? Texts::tr("Out of the notch") : Texts::tr("Full screen");
}

// The count is tested first, so newest has no effect when nothing arrived, and a negative count is
// treated like zero. Two emojis with newest set to notch pour; one with fullScreen splashes, and
// so do three whatever their mode.
ShowStyle showStyle(qint64 count, EmojiMode newest) {
    if (count < 1)
        return ShowStyle::nothing;
    if (count > 2 || newest == EmojiMode::fullScreen)
        return ShowStyle::splash;
    return ShowStyle::pour;
}

// --- Message, SentEmoji, SentPhoto

bool operator==(const Message& a, const Message& b) {
    // The text goes through sameText, so a message whose letters come back in another equivalent
    // encoding still equals the one sent.
    return a.id == b.id && sameText(a.text, b.text) && a.mode == b.mode && a.sentAt == b.sentAt;
}

void Message::write(json::ObjectWriter& w) const {
    w.field("id", id);
    w.field("text", text);
    w.field("mode", mode);
    w.field("sentAt", sentAt);
}

Message Message::read(const json::ObjectReader& r) {
    // The values fill the members by position, so their order has to follow the declaration in the
    // struct.
    return {r.required<QUuid>("id"), r.required<QString>("text"), r.required<BannerMode>("mode"),
            r.required<Date>("sentAt")};
}

bool operator==(const SentEmoji& a, const SentEmoji& b) {
    return sameText(a.character, b.character) && a.mode == b.mode && a.sentAt == b.sentAt;
}

void SentEmoji::write(json::ObjectWriter& w) const {
    w.field("char", character);
    w.field("mode", mode);
    w.field("sentAt", sentAt);
}

SentEmoji SentEmoji::read(const json::ObjectReader& r) {
    // Unlike a message's or a photo's time, an emoji's sentAt may be missing.
    return {r.required<QString>("char"), r.required<EmojiMode>("mode"), r.optional<Date>("sentAt")};
}

void SentPhoto::write(json::ObjectWriter& w) const {
    w.field("id", id);
    w.field("sentAt", sentAt);
}

SentPhoto SentPhoto::read(const json::ObjectReader& r) {
    return {r.required<QUuid>("id"), r.required<Date>("sentAt")};
}

// --- Outbox

bool operator==(const Outbox& a, const Outbox& b) {
    // Written out rather than defaulted because mood needs sameText, where a plain comparison
    // would tell equivalent spellings apart. A new field has to be added here by hand, or two
    // outboxes that differ only in it compare equal.
    return a.togetherSince == b.togetherSince && a.togetherSinceSetAt == b.togetherSinceSetAt &&
           a.emojisSent == b.emojisSent && a.lastEmoji == b.lastEmoji && a.recentEmojis == b.recentEmojis &&
           a.seenEmojis == b.seenEmojis && a.message == b.message && a.earlierMessages == b.earlierMessages &&
           a.seenMessageId == b.seenMessageId && a.photo == b.photo && a.seenPhotoId == b.seenPhotoId &&
           sameText(a.mood, b.mood) && a.awayUntil == b.awayUntil && a.petAdoption == b.petAdoption &&
           a.petLook == b.petLook && a.petCare == b.petCare && a.launchedAt == b.launchedAt &&
           a.lastSeen == b.lastSeen;
}

void Outbox::write(json::ObjectWriter& w) const {
    // Each key has to match the one that read or readReceiptFields asks for.
    w.field("togetherSince", togetherSince);
    w.field("togetherSinceSetAt", togetherSinceSetAt);
    w.field("emojisSent", emojisSent);
    w.field("lastEmoji", lastEmoji);
    w.field("recentEmojis", recentEmojis);
    w.field("seenEmojis", seenEmojis);
    w.field("message", message);
    w.field("earlierMessages", earlierMessages);
    w.field("seenMessageId", seenMessageId);
    w.field("photo", photo);
    w.field("seenPhotoId", seenPhotoId);
    w.field("mood", mood);
    w.field("awayUntil", awayUntil);
    w.field("petAdoption", petAdoption);
    w.field("petLook", petLook);
    w.field("petCare", petCare);
    w.field("launchedAt", launchedAt);
    w.field("lastSeen", lastSeen);
}

Outbox Outbox::read(const json::ObjectReader& r) {
    Outbox o;
    o.togetherSince = r.optional<Date>("togetherSince");
    o.togetherSinceSetAt = r.optional<Date>("togetherSinceSetAt");
    o.emojisSent = r.required<qint64>("emojisSent");
    o.lastEmoji = r.optional<SentEmoji>("lastEmoji");
    o.recentEmojis = r.optional<QList<SentEmoji>>("recentEmojis");
    o.message = r.optional<Message>("message");
    o.earlierMessages = r.optional<QList<Message>>("earlierMessages");
    o.photo = r.optional<SentPhoto>("photo");
    o.mood = r.optional<QString>("mood");
    o.awayUntil = r.optional<Date>("awayUntil");
    o.launchedAt = r.optional<Date>("launchedAt");
    // Fills the receipt fields, which the assignments above leave out.
    readReceiptFields(o, r);
    return o;
}

// Each field has its own rule: the emoji count and lastSeen only move forward, while the ids and
// pet records are replaced whenever the receipts carry them. An absent receipt never erases what
// the outbox holds.
Outbox Outbox::merging(const std::optional<Receipts>& receipts) const {
    if (!receipts)
        return *this;
    const Receipts& r = *receipts;
    Outbox merged = *this;
    // The larger count wins, so a receipts record that lags behind cannot lower it: 12 in the
    // outbox and 9 in the receipts stay 12.
    merged.seenEmojis = std::max(seenEmojis, r.seenEmojis);
    if (r.seenMessageId)
        merged.seenMessageId = r.seenMessageId;
    if (r.seenPhotoId)
        merged.seenPhotoId = r.seenPhotoId;
    if (r.petAdoption)
        merged.petAdoption = r.petAdoption;
    if (r.petLook)
        merged.petLook = r.petLook;
    if (r.petCare) // present but empty still replaces the outbox's list
        merged.petCare = r.petCare;
    // Taken when the outbox has no time or an earlier one; an equal or older time changes nothing.
    if (r.lastSeen && (!lastSeen || *r.lastSeen > *lastSeen))
        merged.lastSeen = r.lastSeen;
    return merged;
}

Outbox Outbox::withoutReceipts() const {
    Outbox copy = *this;
    // The count isn't optional, so its blank value is 0. A receipt field missing from this list
    // would make a mere change of receipt look like new content.
    copy.seenEmojis = 0;
    copy.seenMessageId.reset();
    copy.seenPhotoId.reset();
    copy.petAdoption.reset();
    copy.petLook.reset();
    copy.petCare.reset();
    copy.lastSeen.reset();
    return copy;
}

QList<SentEmoji> Outbox::newestEmojis(qint64 n) const {
    if (n <= 0)
        return {};
    if (recentEmojis && !recentEmojis->isEmpty()) {
        const qsizetype size = recentEmojis->size();
        // The comparison runs in qint64 before the cast, so a huge n is never narrowed. With 5
        // emojis and n = 3, take is 3 and mid(2) returns the last three; n = 8 returns all five.
        const qsizetype take = n < size ? static_cast<qsizetype>(n) : size;
        return recentEmojis->mid(size - take);
    }
    // With the list absent or empty, lastEmoji alone stands in, so the result may hold fewer than
    // n.
    if (lastEmoji)
        return {*lastEmoji};
    return {};
}

// Leaves this outbox unchanged; the caller has to store the returned list.
QList<Message> Outbox::pushingEarlier(const Message& m) const {
    QList<Message> list = earlierMessages.value_or(QList<Message>{});
    list.append(m);
    // Dropping from the front loses the oldest: nine stored plus m makes ten, and mid(1) keeps
    // nine. A stored list that is already too long is cut to the same limit.
    if (list.size() > maxEarlierMessages)
        list = list.mid(list.size() - maxEarlierMessages);
    return list;
}

// --- Receipts

Receipts::Receipts(const Outbox& o)
    : seenEmojis(o.seenEmojis),
      seenMessageId(o.seenMessageId),
      seenPhotoId(o.seenPhotoId),
      petAdoption(o.petAdoption),
      petLook(o.petLook),
      petCare(o.petCare),
      lastSeen(o.lastSeen) {}

void Receipts::write(json::ObjectWriter& w) const {
    w.field("seenEmojis", seenEmojis);
    w.field("seenMessageId", seenMessageId);
    w.field("seenPhotoId", seenPhotoId);
    w.field("petAdoption", petAdoption);
    w.field("petLook", petLook);
    w.field("petCare", petCare);
    w.field("lastSeen", lastSeen);
}

Receipts Receipts::read(const json::ObjectReader& r) {
    Receipts o;
    // Uses the same keys as an outbox, so both records parse their receipts alike.
    readReceiptFields(o, r);
    return o;
}

// --- counts

qint64 saturatingAdd(qint64 a, qint64 b) {
    // Signed overflow is undefined in C++, so the builtin detects it instead. A sum overflows only
    // when both operands have the same sign, so the sign of b tells which limit was passed: max +
    // 1 gives max, min + -1 gives min.
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 saturatingSub(qint64 a, qint64 b) {
    qint64 difference = 0;
    // Here the direction is reversed, since subtracting a negative number raises the result: 0 -
    // min gives max, and -2 - max gives min.
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return difference;
}

} // namespace vm
