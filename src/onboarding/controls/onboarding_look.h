#pragma once

// The onboarding window's look: always the light scheme, whatever the desktop's theme, with our
// own named pink for everything pink in it.

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace vm {

// The pink of the step symbols, the error line, the day count and the primary buttons.
const QColor& onboardingPink();
// The step column's base colour, under the slide's tint.
QColor stepColumnBase();
QColor onboardingSecondaryText();

// Gives `widget` (and its children) the light palette and a style that honours it.
void applyOnboardingLook(QWidget* widget);
QPalette onboardingPalette();

} // namespace vm
