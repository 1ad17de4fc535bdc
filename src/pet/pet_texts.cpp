/*
 * Turns the pet's state into the words and emoji the card shows. The functions keep no state and
 * take the time as an argument, so the caller decides when a text is renewed. They are free
 * functions without a tr() of their own, so they name the "PetHome" translation context
 * explicitly. The switches have no default: a value outside the enum falls through to the return
 * after them.
 */
#include "pet/pet_texts.h"

#include "kit/time_ago.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

namespace vm {

// The word follows the days since adoption: up to 2 is a kitten or puppy, 3 to 13 a little one, 14
// to 59 all grown up, and 60 or more a wise old friend. Only the youngest word depends on the
// kind.
QString petStageCaption(PetKind kind, qint64 days) {
    QString word;
    if (days <= 2)
        word = kind == PetKind::cat ? QCoreApplication::translate("PetHome", "kitten")
                                    : QCoreApplication::translate("PetHome", "puppy");
    else if (days > 59)
        word = QCoreApplication::translate("PetHome", "wise old friend");
    else if (days > 13)
        word = QCoreApplication::translate("PetHome", "all grown up");
    else
        word = QCoreApplication::translate("PetHome", "little one");
    // The day of adoption has a text of its own in place of a count of 0.
    if (days == 0)
        return QCoreApplication::translate("PetHome", "%1 · new today").arg(word);
    // Plural forms take an int, so a larger count is capped instead of wrapping round.
    const int n = static_cast<int>(std::min(days, static_cast<qint64>(INT_MAX)));
    // translate() picks the plural form and fills in %n, leaving %1 for arg(): 5 days with a cat
    // become "little one" and a count of 5.
    return QCoreApplication::translate("PetHome", "%1 · %n day(s) with you", nullptr, n).arg(word);
}

QString petFeelingText(const QString& name, PetFeeling feeling) {
    switch (feeling) {
    case PetFeeling::sick:
        return QCoreApplication::translate("PetHome", "%1 is poorly ♡ a meal will help").arg(name);
    case PetFeeling::recovering:
        return QCoreApplication::translate("PetHome", "%1 is getting better").arg(name);
    case PetFeeling::sleeping:
        return QCoreApplication::translate("PetHome", "%1 is fast asleep, shh").arg(name);
    case PetFeeling::hungry:
        return QCoreApplication::translate("PetHome", "%1 is hungry").arg(name);
    case PetFeeling::lonely:
        return QCoreApplication::translate("PetHome", "%1 misses you both").arg(name);
    case PetFeeling::content:
        return QCoreApplication::translate("PetHome", "%1 is doing fine").arg(name);
    case PetFeeling::happy:
        return QCoreApplication::translate("PetHome", "%1 is so happy").arg(name);
    }
    // An unknown feeling still yields the bare name, so the line is never left without text for a
    // named pet.
    return name;
}

// Describes the newest care action, which is the last in the list; without any care the text is
// empty.
QString petLastCareText(const Pet& pet, const QString& partnerName, Date now) {
    if (pet.care.isEmpty())
        return {};
    const Pet::Care& last = pet.care.back();
    // Under a minute reads "just now", so 59 s does and 60 s goes to timeAgo(). A time slightly
    // ahead of `now`, as from another device's clock, gives a negative age and also reads "just
    // now".
    const QString when = now.since(last.action.at) < 60 ? QCoreApplication::translate("PetHome", "just now")
                                                        : timeAgo(last.action.at, now, true);
    const QString& name = pet.adoption.name;
    // Your own care has texts of its own: French and German conjugate the verb for "you".
    // One pass over all values, so a name holding "%2" stays as typed.
    if (last.mine) {
        switch (last.action.care) {
        case PetCare::feed:
            return QCoreApplication::translate("PetHome", "you fed %1 %2").arg(name, when);
        case PetCare::pet:
            return QCoreApplication::translate("PetHome", "you cuddled %1 %2").arg(name, when);
        case PetCare::play:
            return QCoreApplication::translate("PetHome", "you played with %1 %2").arg(name, when);
        case PetCare::trick:
            return QCoreApplication::translate("PetHome", "you taught %1 a trick %2").arg(name, when);
        }
        return {};
    }
    // A name that is empty or only spaces gets a fallback, so the sentence always has a subject.
    const QString who = partnerName.trimmed().isEmpty() ? QCoreApplication::translate("PetHome", "your love")
                                                        : partnerName.toLower();
    // Each action is a whole sentence with numbered places, not a verb put between fragments, so a
    // translation can reorder who, pet and time.
    switch (last.action.care) {
    case PetCare::feed:
        return QCoreApplication::translate("PetHome", "%1 fed %2 %3").arg(who, name, when);
    case PetCare::pet:
        return QCoreApplication::translate("PetHome", "%1 cuddled %2 %3").arg(who, name, when);
    case PetCare::play:
        return QCoreApplication::translate("PetHome", "%1 played with %2 %3").arg(who, name, when);
    case PetCare::trick:
        return QCoreApplication::translate("PetHome", "%1 taught %2 a trick %3").arg(who, name, when);
    }
    return {};
}

// The choice of wearing nothing has a sign too, so its chip isn't blank.
QString accessoryGlyph(PetAccessory accessory) {
    switch (accessory) {
    case PetAccessory::none:
        return QStringLiteral("∅");
    case PetAccessory::bow:
        return QStringLiteral("🎀");
    case PetAccessory::flower:
        return QStringLiteral("🌸");
    case PetAccessory::scarf:
        return QStringLiteral("🧣");
    case PetAccessory::cap:
        return QStringLiteral("🧢");
    }
    return {};
}

// Gives each accessory in words, translated, where accessoryGlyph() gives a picture that is the
// same in every language.
QString accessoryName(PetAccessory accessory) {
    switch (accessory) {
    case PetAccessory::none:
        return QCoreApplication::translate("PetHome", "Nothing");
    case PetAccessory::bow:
        return QCoreApplication::translate("PetHome", "Bow");
    case PetAccessory::flower:
        return QCoreApplication::translate("PetHome", "Flower");
    case PetAccessory::scarf:
        return QCoreApplication::translate("PetHome", "Scarf");
    case PetAccessory::cap:
        return QCoreApplication::translate("PetHome", "Cap");
    }
    return {};
}

// The names are looked up at each call, so they come from the translators installed at that
// moment.
QString coatName(PetCoat coat) {
    switch (coat) {
    case PetCoat::peach:
        return QCoreApplication::translate("PetHome", "Peach");
    case PetCoat::cream:
        return QCoreApplication::translate("PetHome", "Cream");
    case PetCoat::grey:
        return QCoreApplication::translate("PetHome", "Grey");
    case PetCoat::choco:
        return QCoreApplication::translate("PetHome", "Choco");
    }
    return {};
}

QString careLabel(PetCare care) {
    switch (care) {
    case PetCare::feed:
        return QCoreApplication::translate("PetHome", "Feed");
    case PetCare::pet:
        return QCoreApplication::translate("PetHome", "Pet");
    case PetCare::play:
        return QCoreApplication::translate("PetHome", "Play");
    case PetCare::trick:
        return QCoreApplication::translate("PetHome", "Trick");
    }
    return {};
}

// Food and toy depend on the kind, so a caller has to ask again when the kind changes; cuddle and
// trick look the same for both.
QString careEmoji(PetCare care, PetKind kind) {
    const bool cat = kind == PetKind::cat;
    switch (care) {
    case PetCare::feed:
        return cat ? QStringLiteral("🐟") : QStringLiteral("🦴");
    case PetCare::pet:
        return QStringLiteral("🤍");
    case PetCare::play:
        return cat ? QStringLiteral("🧶") : QStringLiteral("🎾");
    case PetCare::trick:
        return QStringLiteral("✨");
    }
    return {};
}

} // namespace vm
