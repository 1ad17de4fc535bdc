// The Whispers page's motions at their key times in virtual time: a row that goes fades and
// shrinks to 0.85 where it was, the mode button's symbol plays the replace transition, and the
// status line springs to the new mode.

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
