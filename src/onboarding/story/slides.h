#pragma once

// The six slides of the welcome story: their order, texts, tints and how long each stays.

#include <QColor>
#include <QString>

#include <array>

namespace vm {

enum class Slide { love, whispers, emoji, mood, seconds, together };

inline constexpr int slideCount = 6;
inline constexpr std::array<Slide, slideCount> allSlides{Slide::love,    Slide::whispers, Slide::emoji,
                                                         Slide::mood,    Slide::seconds,  Slide::together};

// The slide at a page index; any integer wraps into 0 … 5.
Slide slideAt(int index);
int wrapSlideIndex(int index);

QString slideTitle(Slide slide);
QString slideMessage(Slide slide);
QColor slideTint(Slide slide);
// Seconds the slide stays before the story pages on by itself.
double slideDelay(Slide slide);

// The story's own colours.
QColor storyInk();   // slide titles
QColor storyMuted(); // slide messages
QColor storyPink();  // hearts, the whisperer's name, the counter, the own bubble

} // namespace vm
