#pragma once

// Where everything in a story scene is at a given moment. Every function is pure: `t` is the
// frame's time in seconds since 2001-01-01 UTC and `e` the seconds since the scene appeared, so a
// frame can be computed (and tested) on its own, with no animation state anywhere.

#include "onboarding/story/slides.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

namespace vm::scene {

// The scene area inside the card (the card less 12 points on the left and right).
inline constexpr QSizeF defaultSize{272, 236};

// One drawn item: its centre in scene coordinates (y down), scale about the centre, opacity and
// rotation in degrees.
struct Sprite {
    QPointF centre;
    double scale = 1;
    double opacity = 1;
    double rotation = 0;
};

QPointF pipAnchor(QSizeF size);
QPointF bunAnchor(QSizeF size);
// How far the characters are moved down by their bobbing.
double pipBob(double t);
double bunBob(double t);
// "happy" or "love" for pip (false) or bun (true) on a slide.
QString face(Slide slide, bool bun, double e);

double smoothstep(double x);
// The beating heart of the notch row: scale at time t.
double heartbeatScale(double t);

// Love: the heart flying from pip to the notch, and the five hearts pouring out to bun.
inline constexpr double loveLoop = 3.4;
Sprite loveFlyingHeart(double e, QSizeF size = defaultSize);
Sprite lovePouringHeart(int n, double e, QSizeF size = defaultSize);
double lovePouringPoints(int n);

// Whispers: the notch that grows for the strip and opens for the conversation.
struct WhisperNotch {
    double width, height, radius;
    double grow; // g: the strip's appearance, 0 … 1
    double open; // o: the conversation's appearance, 0 … 1
};
WhisperNotch whispersNotch(double e);
// The whisper line's leading edge, from the strip's leading edge.
double whisperLineOffset(double e);
// How many of the three conversation lines are shown.
int conversationLinesShown(double e);
// Line k's appearance (0 hidden … 1 shown; the spring may overshoot 1 a little).
double conversationLineAppearance(int k, double e);

// Emoji: nine emojis pouring from under the notch.
inline constexpr int emojiCount = 9;
QString pouringEmoji(int i);
double pouringEmojiPoints(int i);
Sprite emojiPour(int i, double t, QSizeF size = defaultSize);

// Mood: which of the three moods shows, and how far the change to it has got.
int moodIndex(double t);
QString moodEmoji(int index);
// The mood item's entrance since the last change (0 … 1, the spring may overshoot).
double moodEntrance(double t);

// Seconds: the counter's value.
qint64 secondsCounter(double t);

} // namespace vm::scene
