// The pet page's previews as a screen reader finds them, and the dress-up flip at its key times in
// virtual time.

#include "kit/small_segmented.h"
#include "kit/tickers.h"
#include "kit/transitions.h"
#include "pet/adoption.h"
#include "pet/pet_controls.h"
#include "pet/pet_home.h"
#include "pet/pet_tab.h"
#include "testing/state/couple.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QTest>

namespace vm::test {
namespace {

// Opens a real pet page over a couple's state and checks it in virtual time, first through the
// accessibility tree and then through a dress-up flip sampled at set moments. Each test calls
// open() before touching the page, and whatever must already be in the state goes in before that.
// The page borrows the fixture's clock and ticker, so it is declared after them and destroyed
// first.
struct PetMotion : ::testing::Test {
    PetTab& open() {
        PageContext context;
        context.state = couple.stateA.get();
        context.clock = &couple.clock;
        page = std::make_unique<PetTab>(context, nullptr, &ticker);
        page->show();
        QApplication::processEvents();
        return *page;
    }
    // The clock moves before the tick, so the frame is worked out for the new time.
    void advance(double seconds) {
        couple.advance(seconds);
        ticker.tick();
    }
    Couple couple;
    // The factory hands back no frame clock, so frames come from the explicit tick() in advance().
    FrameTicker ticker{couple.clock, [] { return std::unique_ptr<FrameClock>(); }};
    std::unique_ptr<PetTab> page;
};

TEST_F(PetMotion, ThePreviewsAreButtonsNamedByTheirKindAndPressingOneChoosesIt) {
    PetTab& tab = open();
    AdoptionCard* card = tab.adoption();
    ASSERT_TRUE(card);
    QAccessibleInterface* stage = QAccessible::queryAccessibleInterface(card->stage());
    ASSERT_EQ(stage->childCount(), 2);
    EXPECT_EQ(stage->child(0)->text(QAccessible::Name), "Cat");
    EXPECT_EQ(stage->child(1)->text(QAccessible::Name), "Dog");
    EXPECT_EQ(stage->child(1)->role(), QAccessible::Button);
    stage->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(card->kind(), PetKind::dog);
    EXPECT_EQ(card->kindPicker()->selection(), 1);
}

TEST_F(PetMotion, DressUpFlipsInsideItsSpringWhatGoesFadingOutWhatComesFadingIn) {
    // Adopted before the page opens, since tab.home() is dereferenced below without a check.
    couple.stateA->adoptPet(PetKind::cat, QString());
    PetTab& tab = open();
    PetHome& home = *tab.home();
    auto* dressUp = home.findChild<DressUpButton*>(QStringLiteral("dressUp"));
    ASSERT_TRUE(dressUp);
    EXPECT_EQ(dressUp->flip(), 0);

    QTest::mouseClick(dressUp, Qt::LeftButton);
    EXPECT_EQ(dressUp->accessibleName(), "Done");
    EXPECT_EQ(home.flipProgress(), 0);
    ASSERT_EQ(home.fadingOut().size(), 2); // the status block and the care row
    ASSERT_EQ(home.fadingIn().size(), 1);  // the picker
    // Looks the effect up afresh on each call, and indexes the list, so it is for use only while
    // the fade runs.
    const auto fade = [&] { return qobject_cast<QGraphicsOpacityEffect*>(home.fadingIn()[0]->graphicsEffect()); };
    ASSERT_TRUE(fade());
    // t is the total time since the click: two steps of 0.05 reach 0.1.
    for (double t : {0.05, 0.1}) {
        SCOPED_TRACE(t);
        advance(0.05);
        const double p = springProgress(DressUpButton::flipSpring, t);
        EXPECT_NEAR(dressUp->flip(), p, 1e-9);
        // The button follows the raw spring, while progress and opacity stop at 1: a spring value
        // of 1.02 would still give 1 here.
        EXPECT_NEAR(home.flipProgress(), std::min(1.0, p), 1e-9);
        EXPECT_NEAR(fade()->opacity(), std::min(1.0, p), 1e-9);
    }
    advance(1);
    EXPECT_NEAR(dressUp->flip(), 1, 0.001);
    EXPECT_TRUE(home.fadingOut().isEmpty());
    EXPECT_TRUE(home.fadingIn().isEmpty());
    EXPECT_FALSE(home.findChild<QWidget*>(QStringLiteral("lookPicker"))->graphicsEffect());
    EXPECT_FALSE(ticker.isRunning(&home));

    // Off screen it flips at once.
    page->hide();
    // No advance() follows, so the checks below hold only if the flip needs no frame.
    home.setCustomizing(false);
    EXPECT_EQ(dressUp->flip(), 0);
    EXPECT_TRUE(home.fadingOut().isEmpty());
    EXPECT_FALSE(home.findChild<QWidget*>(QStringLiteral("careRow"))->isHidden());
}

} // namespace
} // namespace vm::test
