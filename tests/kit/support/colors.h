#pragma once

#include "kit/control_colors.h"

namespace vm::test {

// Distinct, easily recognised colours, so tests can tell which fill a control used; the card is
// dark, as the photo fade expects.
inline ControlColors testColors() {
    return {QColor(255, 0, 0), QColor(128, 0, 0), QColor(20, 20, 20), QColor(0, 255, 0), QColor(255, 255, 0),
            QColor(0, 255, 255)};
}

} // namespace vm::test
