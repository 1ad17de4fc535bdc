#pragma once

// The shared pet is never stored: it is derived from both machines' pet records whenever it is
// needed, so both sides agree on it as soon as they hold each other's outbox.

#include "model/calendar.h"
#include "model/outbox.h"
#include "model/pet_records.h"

#include <QList>

#include <optional>

namespace vm {

enum class PetFeeling { sick, recovering, sleeping, hungry, lonely, content, happy };
enum class PetStage { baby, young, grown, wise };

struct Pet {
    static constexpr double sickAfter = 172800;    // s without food
    static constexpr double starvingGap = 172800;  // s between two feedings
    static constexpr double recoveryTime = 21600;  // s after a feeding that ended starving
    static constexpr int wakeFromHour = 7;         // awake from 07:00 ...
    static constexpr int wakeToHour = 22;          // ... to 22:59
    static constexpr double foodSpan = 86400;      // s for the food level to fall from 1 to 0
    static constexpr double loveSpan = 129600;     // s for the love level to fall from 1 to 0
    static constexpr double lowLevel = 0.3;
    static constexpr double highLevel = 0.6;

    struct Care {
        PetAction action;
        bool mine = false;
    };

    PetAdoption adoption; // the earlier of the two sides
    PetLook look;         // the later of the two sides
    QList<Care> care;     // both sides' actions since the adoption, oldest first

    // None when neither side has adopted.
    static std::optional<Pet> from(const Outbox& mine, const Outbox& partner);

    Date lastFed() const;    // the latest feeding, or the adoption
    Date lastLoved() const;  // the latest petting, play or trick, or the adoption
    bool wasStarving() const; // the latest feeding ended a gap of more than 48 h
    // Both levels in 0...1; the pet page's meters show them.
    double foodLevel(Date at) const;
    double loveLevel(Date at) const;
    PetFeeling feeling(Date at, const QTimeZone& zone = currentTimeZone()) const;

    // Who did an action does not make two pets different.
    friend bool operator==(const Pet& a, const Pet& b);
};

// The stage after d whole days since the adoption (as daysBetween counts them).
PetStage petStage(qint64 days);

} // namespace vm
