#pragma once

// The records two paired machines exchange: each publishes one Outbox (everything it has sent
// plus its receipts of what it has seen), and its Receipts again as a record of their own.

#include "model/json.h"
#include "model/pet_records.h"
#include "platform/date.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vm {

enum class EmojiMode { notch, fullScreen };
enum class BannerMode { three, untilOpened };

template <>
struct EnumNames<EmojiMode> {
    static constexpr std::array<std::pair<EmojiMode, const char*>, 2> table{{
        {EmojiMode::notch, "notch"},
        {EmojiMode::fullScreen, "fullScreen"},
    }};
};
template <>
struct EnumNames<BannerMode> {
    static constexpr std::array<std::pair<BannerMode, const char*>, 2> table{{
        {BannerMode::three, "three"},
        {BannerMode::untilOpened, "untilOpened"},
    }};
};

// "Out of the notch" or "Full screen", localized.
QString label(EmojiMode mode);

// How newly arrived emojis show on this machine, whatever modes they were sent with.
enum class ShowStyle { nothing, pour, splash };
// Nothing for no emojis; one splash of all of them for three or more or when the newest asks
// for full screen; otherwise each pours out of the notch.
ShowStyle showStyle(qint64 count, EmojiMode newest);

struct Message {
    QUuid id;
    QString text;
    BannerMode mode = BannerMode::three;
    Date sentAt;

    friend bool operator==(const Message& a, const Message& b);
    VM_JSON_RECORD(Message)
};

struct SentEmoji {
    QString character; // JSON key "char"
    EmojiMode mode = EmojiMode::notch;
    std::optional<Date> sentAt;

    friend bool operator==(const SentEmoji& a, const SentEmoji& b);
    VM_JSON_RECORD(SentEmoji)
};

struct SentPhoto {
    QUuid id;
    Date sentAt;

    friend bool operator==(const SentPhoto&, const SentPhoto&) = default;
    VM_JSON_RECORD(SentPhoto)
};

struct Receipts;

struct Outbox {
    static constexpr qsizetype maxEarlierMessages = 9;

    std::optional<Date> togetherSince;
    std::optional<Date> togetherSinceSetAt;
    qint64 emojisSent = 0;
    std::optional<SentEmoji> lastEmoji;
    std::optional<QList<SentEmoji>> recentEmojis; // oldest first
    qint64 seenEmojis = 0;                         // receipt
    std::optional<Message> message;
    std::optional<QList<Message>> earlierMessages; // oldest first
    std::optional<QUuid> seenMessageId;            // receipt
    std::optional<SentPhoto> photo;
    std::optional<QUuid> seenPhotoId; // receipt
    std::optional<QString> mood;
    std::optional<Date> awayUntil; // distant future: until the user is back
    std::optional<PetAdoption> petAdoption;   // receipt
    std::optional<PetLook> petLook;           // receipt
    std::optional<QList<PetAction>> petCare;  // receipt, oldest first
    std::optional<Date> launchedAt;
    std::optional<Date> lastSeen; // receipt

    // The partner's outbox with its separately published receipts folded in.
    Outbox merging(const std::optional<Receipts>& receipts) const;
    // A copy with the receipt fields blanked: two outboxes differ in content when these differ.
    Outbox withoutReceipts() const;
    // The newest n sent emojis, oldest first.
    QList<SentEmoji> newestEmojis(qint64 n) const;
    // earlierMessages with m appended, at most the last nine kept.
    QList<Message> pushingEarlier(const Message& m) const;

    friend bool operator==(const Outbox& a, const Outbox& b);
    VM_JSON_RECORD(Outbox)
};

struct Receipts {
    qint64 seenEmojis = 0;
    std::optional<QUuid> seenMessageId;
    std::optional<QUuid> seenPhotoId;
    std::optional<PetAdoption> petAdoption;
    std::optional<PetLook> petLook;
    std::optional<QList<PetAction>> petCare;
    std::optional<Date> lastSeen;

    Receipts() = default;
    explicit Receipts(const Outbox& outbox);

    friend bool operator==(const Receipts&, const Receipts&) = default;
    VM_JSON_RECORD(Receipts)
};

// Counts come from the other machine and may be anything an int64 holds; arithmetic on them
// saturates instead of overflowing.
qint64 saturatingAdd(qint64 a, qint64 b);
qint64 saturatingSub(qint64 a, qint64 b);

} // namespace vm
