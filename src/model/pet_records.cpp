/*
 * Compares each machine's pet records and converts them to and from JSON. Each write uses the keys
 * that its read requires, so a record with a missing key has no fallback here.
 */
#include "model/pet_records.h"

#include "model/text.h"

namespace vm {

QString label(PetKind kind) {
    return kind == PetKind::cat ? Texts::tr("Cat") : Texts::tr("Dog");
}

// The name is compared with sameText, so equivalent encodings of an accented name count as one
// adoption.
bool operator==(const PetAdoption& a, const PetAdoption& b) {
    return a.kind == b.kind && sameText(a.name, b.name) && a.adoptedAt == b.adoptedAt;
}

void PetAdoption::write(json::ObjectWriter& w) const {
    w.field("kind", kind);
    w.field("name", name);
    w.field("adoptedAt", adoptedAt);
}

PetAdoption PetAdoption::read(const json::ObjectReader& r) {
    return {r.required<PetKind>("kind"), r.required<QString>("name"), r.required<Date>("adoptedAt")};
}

void PetLook::write(json::ObjectWriter& w) const {
    w.field("coat", coat);
    w.field("accessory", accessory);
    w.field("setAt", setAt);
}

PetLook PetLook::read(const json::ObjectReader& r) {
    // The braces fill the members by position, so reordering the struct means reordering these
    // reads too.
    return {r.required<PetCoat>("coat"), r.required<PetAccessory>("accessory"), r.required<Date>("setAt")};
}

void PetAction::write(json::ObjectWriter& w) const {
    w.field("care", care);
    w.field("at", at);
}

PetAction PetAction::read(const json::ObjectReader& r) {
    return {r.required<PetCare>("care"), r.required<Date>("at")};
}

} // namespace vm
