/*
 * Derives the shared pet from two outboxes and works out how it feels at a given time. Pet::from
 * picks one adoption and one look, then merges both sides' actions into a list sorted by time. The
 * feeding and affection queries depend on that order, and feeling combines them with the local
 * hour. Nothing is cached, so each query walks the list again.
 */
#include "model/pet.h"

#include <algorithm>

namespace vm {

std::optional<Pet> Pet::from(const Outbox& mine, const Outbox& partner) {
    // Mine first everywhere, so that on equal times mine wins and sorts first.
    const PetAdoption* adoption = nullptr;
    // The strict comparison replaces the choice only for an earlier adoption. The pointer refers
    // into the arguments, and its target is copied below.
    for (const auto* side : {&mine.petAdoption, &partner.petAdoption})
        if (*side && (!adoption || (*side)->adoptedAt < adoption->adoptedAt))
            adoption = &**side;
    if (!adoption)
        return std::nullopt;

    Pet pet;
    pet.adoption = *adoption;

    const PetLook* look = nullptr;
    // Here the later time wins. If neither side has set a look, the pet keeps the default one.
    for (const auto* side : {&mine.petLook, &partner.petLook})
        if (*side && (!look || (*side)->setAt > look->setAt))
            look = &**side;
    if (look)
        pet.look = *look;

    for (const auto& [side, isMine] : {std::pair{&mine, true}, std::pair{&partner, false}}) {
        if (!side->petCare)
            continue;
        // Actions from before the chosen adoption are dropped; one at that exact moment counts.
        for (const PetAction& action : *side->petCare)
            if (action.at >= adoption->adoptedAt)
                pet.care.append({action, isMine});
    }
    // Stability keeps my actions ahead of the partner's at equal times, since mine were appended
    // first.
    std::stable_sort(pet.care.begin(), pet.care.end(),
                     [](const Care& a, const Care& b) { return a.action.at < b.action.at; });
    return pet;
}

Date Pet::lastFed() const {
    // Walking backwards over the sorted list makes the first match the latest one.
    for (auto it = care.crbegin(); it != care.crend(); ++it)
        if (it->action.care == PetCare::feed)
            return it->action.at;
    return adoption.adoptedAt;
}

Date Pet::lastLoved() const {
    for (auto it = care.crbegin(); it != care.crend(); ++it)
        if (it->action.care != PetCare::feed)
            return it->action.at;
    return adoption.adoptedAt;
}

bool Pet::wasStarving() const {
    // The feedings, counting the adoption as the first one.
    Date previous = adoption.adoptedAt;
    // Stays empty until a feeding is found, so a pet never fed returns false. Fed 50 h after the
    // adoption, the gap is 50 h and the result true; another feeding 10 h later makes it false.
    std::optional<Date> last;
    for (const Care& c : care) {
        if (c.action.care != PetCare::feed)
            continue;
        if (last)
            previous = *last;
        last = c.action.at;
    }
    return last && last->since(previous) > starvingGap;
}

namespace {
// (span - elapsed) / span rounds once, so a level that is exactly a tenth lands on that double:
// fed 16 h 48 min ago gives 0.3 itself (1 - elapsed / span would give 0.30000000000000004 and
// read as above the low level).
double level(double elapsed, double span) {
    // The clamp also covers an action later than the queried time: elapsed is then negative and
    // the level stays 1.
    return std::clamp((span - elapsed) / span, 0.0, 1.0);
}
} // namespace

double Pet::foodLevel(Date at) const {
    return level(at.since(lastFed()), foodSpan);
}

double Pet::loveLevel(Date at) const {
    return level(at.since(lastLoved()), loveSpan);
}

// The order of the checks is the priority: sickness and recovery show even at night, and sleep
// hides hunger and loneliness.
PetFeeling Pet::feeling(Date at, const QTimeZone& zone) const {
    const double unfed = at.since(lastFed());
    if (unfed > sickAfter)
        return PetFeeling::sick;
    // After a feeding that ended a 50 h gap, the pet recovers for 6 h; at exactly 6 h the checks
    // below decide.
    if (wasStarving() && unfed < recoveryTime)
        return PetFeeling::recovering;
    const int hour = hourOfDay(at, zone);
    if (hour < wakeFromHour || hour > wakeToHour)
        return PetFeeling::sleeping;
    const double food = foodLevel(at);
    const double love = loveLevel(at);
    if (food < lowLevel)
        return PetFeeling::hungry;
    if (love < lowLevel)
        return PetFeeling::lonely;
    // Both must hold: fed less than 9 h 36 min ago and loved less than 14 h 24 min ago.
    if (food > highLevel && love > highLevel)
        return PetFeeling::happy;
    return PetFeeling::content;
}

bool operator==(const Pet& a, const Pet& b) {
    return a.adoption == b.adoption && a.look == b.look &&
           std::equal(a.care.begin(), a.care.end(), b.care.begin(), b.care.end(),
                      [](const Pet::Care& x, const Pet::Care& y) { return x.action == y.action; });
}

// Each limit belongs to the next stage: day 3 is young, 14 grown, 60 wise. Negative days give
// baby.
PetStage petStage(qint64 days) {
    if (days < 3)
        return PetStage::baby;
    if (days < 14)
        return PetStage::young;
    if (days < 60)
        return PetStage::grown;
    return PetStage::wise;
}

} // namespace vm
