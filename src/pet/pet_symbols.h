#pragma once

namespace vm {

// Adds the pictures only the pet home uses ("fork.knife", "checkmark",
// "paintbrush.pointed.fill") to the notch's symbols; safe to call more than once.
void registerPetSymbols();

} // namespace vm
