#pragma once

// Each machine's own share of the shared pet, carried in its outbox and its receipts.

#include "model/json.h"
#include "platform/date.h"

#include <QString>

namespace vm {

enum class PetKind { cat, dog };
enum class PetCoat { peach, cream, grey, choco };
enum class PetAccessory { none, bow, flower, scarf, cap };
enum class PetCare { feed, pet, play, trick };

template <>
struct EnumNames<PetKind> {
    static constexpr std::array<std::pair<PetKind, const char*>, 2> table{{
        {PetKind::cat, "cat"},
        {PetKind::dog, "dog"},
    }};
};
template <>
struct EnumNames<PetCoat> {
    static constexpr std::array<std::pair<PetCoat, const char*>, 4> table{{
        {PetCoat::peach, "peach"},
        {PetCoat::cream, "cream"},
        {PetCoat::grey, "grey"},
        {PetCoat::choco, "choco"},
    }};
};
template <>
struct EnumNames<PetAccessory> {
    static constexpr std::array<std::pair<PetAccessory, const char*>, 5> table{{
        {PetAccessory::none, "none"},
        {PetAccessory::bow, "bow"},
        {PetAccessory::flower, "flower"},
        {PetAccessory::scarf, "scarf"},
        {PetAccessory::cap, "cap"},
    }};
};
template <>
struct EnumNames<PetCare> {
    static constexpr std::array<std::pair<PetCare, const char*>, 4> table{{
        {PetCare::feed, "feed"},
        {PetCare::pet, "pet"},
        {PetCare::play, "play"},
        {PetCare::trick, "trick"},
    }};
};

// "Cat" or "Dog", localized.
QString label(PetKind kind);

struct PetAdoption {
    PetKind kind = PetKind::cat;
    QString name; // trimmed, never empty
    Date adoptedAt;

    friend bool operator==(const PetAdoption& a, const PetAdoption& b);
    VM_JSON_RECORD(PetAdoption)
};

// The defaults are the look of a pet nobody has dressed yet; they never fill a missing key.
struct PetLook {
    PetCoat coat = PetCoat::peach;
    PetAccessory accessory = PetAccessory::none;
    Date setAt = Date::distantPast();

    friend bool operator==(const PetLook&, const PetLook&) = default;
    VM_JSON_RECORD(PetLook)
};

struct PetAction {
    PetCare care = PetCare::feed;
    Date at;

    friend bool operator==(const PetAction&, const PetAction&) = default;
    VM_JSON_RECORD(PetAction)
};

} // namespace vm
