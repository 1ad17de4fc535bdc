#pragma once

// The pet home's texts, as plain functions of the pet and the time so they can be checked alone.
// Names (the pet's, the partner's) are inserted as values and never translated or read as markup.

#include "model/pet.h"

#include <QString>

namespace vm {

// "kitten · new today", "little one · 5 days with you", ...
QString petStageCaption(PetKind kind, qint64 days);
// "Mochi is so happy", ...
QString petFeelingText(const QString& name, PetFeeling feeling);
// "you fed Mochi just now", "ben cuddled Mochi 5m ago", ...: the newest care action of `pet`;
// empty when the pet has none. An empty partner name reads as a neutral "your love".
QString petLastCareText(const Pet& pet, const QString& partnerName, Date now);

// The accessory chips: the glyph shown and the name read out.
QString accessoryGlyph(PetAccessory accessory);
QString accessoryName(PetAccessory accessory);
// The coat swatches' names, read out: "Peach", "Cream", "Grey", "Choco".
QString coatName(PetCoat coat);
// The care buttons: "Feed", "Pet", "Play", "Trick", and their emoji for a kind.
QString careLabel(PetCare care);
QString careEmoji(PetCare care, PetKind kind);

} // namespace vm
