/*
 * Maps a slide index to its slide, and a slide to its texts, tint and delay. The functions keep no
 * state, so they can be called in any order. The story widget steps its index by one either way
 * and relies on the wrapping here to go round, while the painter asks for texts and colours when
 * it builds a slide's background.
 */
#include "onboarding/story/slides.h"

#include <QCoreApplication>

namespace vm {

// The remainder of a negative int is negative in C++, so the count is added and the remainder
// taken again: with six slides, -1 gives -1, then 5, and 6 gives 0.
int wrapSlideIndex(int index) {
    return ((index % slideCount) + slideCount) % slideCount;
}

Slide slideAt(int index) {
    return allSlides[static_cast<size_t>(wrapSlideIndex(index))];
}

// Looked up on each call, so a text fetched after a language change comes in the new language. The
// English literal is the lookup key: rewording it loses its translations until they are redone.
QString slideTitle(Slide slide) {
    switch (slide) {
    case Slide::love: return QCoreApplication::translate("OnboardingStory", "Send love, notch to notch.");
    case Slide::whispers: return QCoreApplication::translate("OnboardingStory", "Whispers, just between you.");
    case Slide::emoji: return QCoreApplication::translate("OnboardingStory", "One tap, many hearts.");
    case Slide::mood: return QCoreApplication::translate("OnboardingStory", "How you are, at a glance.");
    case Slide::seconds: return QCoreApplication::translate("OnboardingStory", "Every second, counted.");
    case Slide::together: return QCoreApplication::translate("OnboardingStory", "Just for the two of you.");
    }
    return {};
}

QString slideMessage(Slide slide) {
    switch (slide) {
    case Slide::love:
        return QCoreApplication::translate(
            "OnboardingStory", "Your love lives at the top of your screen. Whatever you send appears in their notch.");
    case Slide::whispers:
        return QCoreApplication::translate("OnboardingStory", "Sweet little notes scroll across their notch, and "
                                                              "your last few stay as a tiny conversation.");
    case Slide::emoji:
        return QCoreApplication::translate("OnboardingStory", "Tap a heart or a kiss, and it pours out of their notch.");
    case Slide::mood:
        return QCoreApplication::translate("OnboardingStory",
                                           "Pick a mood. It shows in their notch all day, right beside your face.");
    case Slide::seconds:
        return QCoreApplication::translate("OnboardingStory", "Your time together, ticking up in pink. Plus days, "
                                                              "weekends and the countdown to your anniversary.");
    case Slide::together:
        return QCoreApplication::translate("OnboardingStory", "End-to-end encrypted, no account, no sign-up.");
    }
    return {};
}

// Each tint is opaque, which SlideBackground needs, as it copies its picture over the old pixels
// without blending.
QColor slideTint(Slide slide) {
    switch (slide) {
    case Slide::love: return QColor(255, 211, 220);
    case Slide::whispers: return QColor(255, 233, 166);
    case Slide::emoji: return QColor(207, 227, 255);
    case Slide::mood: return QColor(207, 239, 223);
    case Slide::seconds: return QColor(255, 220, 200);
    case Slide::together: return QColor(255, 228, 236);
    }
    return {};
}

double slideDelay(Slide slide) {
    return slide == Slide::whispers ? 12.0 : 8.0;
}

QColor storyInk() {
    return QColor(22, 20, 26);
}
QColor storyMuted() {
    return QColor(94, 90, 102);
}
QColor storyPink() {
    return QColor(255, 55, 95);
}

} // namespace vm
