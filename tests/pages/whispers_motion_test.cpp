// The Whispers page's motions at their key times in virtual time: a row that goes fades and
// shrinks to 0.85 where it was, a new whisper at the bottom is reached by the scroll spring, the
// mode button's symbol plays the replace transition, and the status line springs to the new mode.

#include "pages/support/send_couple.h"
#include "pages/whispers/whispers_page.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vm::test {
namespace {

struct WhispersMotion : ::testing::Test {
    WhispersMotion() { page->show(); }
    // Moves virtual time on and delivers the frame of that moment.
    void advance(double seconds) {
        couple.advance(seconds);
        couple.ticker.tick();
    }
    SendCouple couple;
    std::unique_ptr<WhispersPage> page{new WhispersPage(couple.context(), nullptr, &couple.ticker)};
};

TEST_F(WhispersMotion, TheOldestRowFadesAndShrinksAwayWhenANewWhisperPushesItOut) {
    EXPECT_EQ(WhisperThread::rowPresence(0, false), (Presence{0, 0.85}));
    EXPECT_EQ(WhisperThread::rowPresence(0.3, false), (Presence{1, 1}));
    EXPECT_EQ(WhisperThread::rowPresence(0, true), (Presence{1, 1}));
    EXPECT_EQ(WhisperThread::rowPresence(0.15, true), scaleFade(1 - TimingCurve::easeOut()(0.5), 0.85));
    EXPECT_EQ(WhisperThread::rowPresence(0.3, true), (Presence{0, 0.85}));

    // Ten whispers from the partner fill its side of the thread; the eleventh pushes the first out.
    for (int i = 0; i < 11; ++i) {
        couple.partner->sendNote(QStringLiteral("note %1").arg(i), BannerMode::three);
        couple.advance(5);
        couple.sync(*couple.me);
        if (i == 9)
            advance(1);
    }
    ASSERT_EQ(page->thread()->lines().size(), 10);
    EXPECT_EQ(page->thread()->lines().first().message.text, QStringLiteral("note 1"));
    EXPECT_EQ(page->thread()->leavingRows(), 1);
    advance(0.31);
    EXPECT_EQ(page->thread()->leavingRows(), 0);
}

// With the thread at its bottom, a new whisper leaves every row where it stood in the frame it
// arrives in, and the thread then scrolls to it on the spring (response 0.25, damping 0.85),
// frame by frame, never by a whole row at once.
TEST_F(WhispersMotion, ANewWhisperAtTheBottomIsReachedOnTheSpringNotByAJump) {
    WhisperThread* thread = page->thread();
    for (int i = 0; i < 8; ++i) {
        (i % 2 ? couple.me : couple.partner)->sendNote(QStringLiteral("whisper number %1").arg(i), BannerMode::three);
        couple.advance(5);
        couple.sync(*couple.me);
    }
    advance(2);
    ASSERT_EQ(thread->lines().size(), 8);
    ASSERT_GT(thread->contentHeight(), thread->height());
    ASSERT_EQ(thread->scrolledUp(), 0);
    auto onScreen = [thread](int row) { return thread->bubbleRect(row).top() + thread->contentOffset(); };
    QList<double> before;
    for (int row = 0; row < 8; ++row)
        before << onScreen(row);

    couple.partner->sendNote(QStringLiteral("one more"), BannerMode::three);
    couple.sync(*couple.me);
    ASSERT_EQ(thread->lines().size(), 9);
    // The frame it arrives in: nothing moved; the new row waits below, one row further down.
    for (int row = 0; row < 8; ++row)
        EXPECT_NEAR(onScreen(row), before[row], 1e-9) << row;
    const double added = thread->bubbleRect(8).bottom() - thread->bubbleRect(7).bottom();
    EXPECT_NEAR(thread->scrolledUp(), added, 1e-9);

    // Then the spring, frame by frame at 60 Hz (its overshoot stops at the bottom).
    const SpringMotion spring{added, 0, 0, {0.25, 0.85, 0}};
    double previous = before[7];
    for (int frame = 1; frame <= 12; ++frame) {
        SCOPED_TRACE(frame);
        advance(1.0 / 60);
        EXPECT_NEAR(thread->scrolledUp(), std::max(0.0, spring.value(frame / 60.0)), 1e-6);
        EXPECT_LT(previous - onScreen(7), added * 0.5); // no frame moves it by a row
        previous = onScreen(7);
    }
    advance(spring.settlingTime());
    EXPECT_EQ(thread->scrolledUp(), 0);
    EXPECT_NEAR(onScreen(8) + thread->bubbleRect(8).height(), thread->height() - WhisperThread::bottomPadding, 1e-9);
}

TEST_F(WhispersMotion, TheModeSymbolIsReplacedAndTheStatusLineSprings) {
    CircleButton* mode = page->modeButton();
    EXPECT_FALSE(mode->isReplacing());
    EXPECT_EQ(page->statusModeProgress(), 1);
    page->toggleMode();
    EXPECT_EQ(mode->symbol(), QStringLiteral("envelope.open"));
    EXPECT_TRUE(mode->isReplacing());
    EXPECT_EQ(page->statusModeProgress(), 0);
    advance(0.1);
    EXPECT_NEAR(page->statusModeProgress(), springProgress({0.2, 0.85, 0}, 0.1), 1e-9);
    advance(SymbolReplace::length());
    EXPECT_FALSE(mode->isReplacing());
    EXPECT_EQ(page->statusModeProgress(), 1);
    EXPECT_EQ(mode->accessibleDescription(), page->modeSentence());

    // Off screen the change is immediate.
    page->hide();
    page->toggleMode();
    EXPECT_EQ(mode->symbol(), QStringLiteral("repeat"));
    EXPECT_FALSE(mode->isReplacing());
    EXPECT_EQ(page->statusModeProgress(), 1);
}

} // namespace
} // namespace vm::test
