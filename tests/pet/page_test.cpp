// The Pet page on a real couple state in virtual time: adoption, the editing flag, care and its
// reactions, the partner's care replayed, dress-up, and frames only while the page is shown.

#include "kit/small_segmented.h"
#include "kit/tickers.h"
#include "pet/adoption.h"
#include "pet/pet_controls.h"
#include "pet/pet_home.h"
#include "pet/pet_page_factory.h"
#include "pet/pet_tab.h"
#include "pet/playground_view.h"
#include "pet/shown_animation.h"
#include "testing/state/couple.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QPaintEvent>
#include <QLineEdit>
#include <QTest>

static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vm::test {
namespace {

class PetPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentTimeZone(QTimeZone::utc());
        couple.clock.setNow(instantOf(QDate(2026, 5, 12), QTime(10, 0), QTimeZone::utc()));
    }
    void TearDown() override {
        page.reset();
        setCurrentTimeZone(std::nullopt);
    }

    AppState& mine() { return *couple.stateA; }

    PetTab& open() {
        PageContext context;
        context.state = couple.stateA.get();
        context.editing = {[this] { return editing; }, [this](bool on) { editing = on; }};
        context.clock = &couple.clock;
        page = std::make_unique<PetTab>(context, nullptr, &ticker);
        page->show();
        QApplication::processEvents();
        return *page;
    }
    PetTab& openWithPet(PetKind kind = PetKind::cat) {
        mine().adoptPet(kind, QString());
        return open();
    }
    // The partner's records arrive by a sync.
    void partnerPublishes(const Outbox& outbox) {
        couple.publishB(outbox);
        spawn(couple.stateA->runSync(SyncSource::ping));
        couple.clock.runDue();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            couple.advance(1.0 / 60);
            ticker.tick();
        }
    }

    Couple couple;
    FrameTicker ticker{couple.clock, [] { return std::unique_ptr<FrameClock>(); }};
    bool editing = false;
    std::unique_ptr<PetTab> page;
};

TEST_F(PetPageTest, WithoutAPetTheCardOffersACatFirst) {
    PetTab& tab = open();
    ASSERT_TRUE(tab.adoption());
    EXPECT_FALSE(tab.home());
    AdoptionCard& card = *tab.adoption();
    EXPECT_EQ(card.kind(), PetKind::cat);
    EXPECT_EQ(card.stage()->lift(PetKind::cat), 6);
    EXPECT_EQ(card.stage()->opacity(PetKind::cat), 1);
    EXPECT_EQ(card.stage()->lift(PetKind::dog), 0);
    EXPECT_EQ(card.stage()->opacity(PetKind::dog), 0.6);
    EXPECT_EQ(card.nameField()->placeholderText(), QStringLiteral("Mochi"));
    EXPECT_EQ(card.kindPicker()->selection(), 0);
}

TEST_F(PetPageTest, PickingTheDogEitherWayMovesBothControls) {
    PetTab& tab = open();
    AdoptionCard& card = *tab.adoption();
    // A click on the dog preview.
    const QPointF dog = card.stage()->previewRect(PetKind::dog).center() + QPointF(20, 0);
    QTest::mouseClick(card.stage(), Qt::LeftButton, {}, dog.toPoint());
    EXPECT_EQ(card.kind(), PetKind::dog);
    EXPECT_EQ(card.kindPicker()->selection(), 1);
    EXPECT_EQ(card.nameField()->placeholderText(), QStringLiteral("Biscuit"));
    frames(60);
    EXPECT_NEAR(card.stage()->lift(PetKind::dog), 6, 0.05);
    EXPECT_NEAR(card.stage()->lift(PetKind::cat), 0, 0.05);
    // And back through the picker.
    QTest::mouseClick(card.kindPicker(), Qt::LeftButton, {},
                      card.kindPicker()->optionRect(0).center().toPoint());
    EXPECT_EQ(card.kind(), PetKind::cat);
    EXPECT_EQ(card.nameField()->placeholderText(), QStringLiteral("Mochi"));
}

TEST_F(PetPageTest, ReturnInAnEmptyFieldAdoptsAndThePageBecomesTheHome) {
    PetTab& tab = open();
    QTest::keyClick(tab.adoption()->nameField(), Qt::Key_Return);
    ASSERT_TRUE(mine().pet());
    EXPECT_EQ(mine().pet()->adoption.name, QStringLiteral("Mochi"));
    EXPECT_EQ(mine().pet()->adoption.kind, PetKind::cat);
    ASSERT_TRUE(tab.home());
    EXPECT_EQ(tab.home()->nameText(), QStringLiteral("Mochi"));
    EXPECT_EQ(tab.home()->captionText(), QStringLiteral("kitten · new today"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tab.adoption());
}

TEST_F(PetPageTest, SpacesAndTheAdoptButtonAdoptTheDefaultName) {
    PetTab& tab = open();
    tab.adoption()->setKind(PetKind::dog);
    QTest::keyClicks(tab.adoption()->nameField(), QStringLiteral("   "));
    auto* adopt = tab.adoption()->findChild<QAbstractButton*>(QStringLiteral("adopt"));
    ASSERT_TRUE(adopt);
    QTest::mouseClick(adopt, Qt::LeftButton);
    ASSERT_TRUE(mine().pet());
    EXPECT_EQ(mine().pet()->adoption.name, QStringLiteral("Biscuit"));
    EXPECT_TRUE(tab.home());
}

TEST_F(PetPageTest, TheNameFieldsFocusDrivesTheEditingFlag) {
    PetTab& tab = open();
    QLineEdit* field = tab.adoption()->nameField();
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(field, &in);
    EXPECT_TRUE(editing);
    // Another tab: the field lets go, and so does the flag.
    tab.setShownTab(false);
    EXPECT_FALSE(editing);
    EXPECT_FALSE(tab.adoption()->isFocused());
    // Adopting also ends the typing.
    tab.setShownTab(true);
    QApplication::sendEvent(field, &in);
    EXPECT_TRUE(editing);
    tab.adoption()->adopt();
    EXPECT_FALSE(editing);
}

// The notch window is activated by any click on it (a tab, a preview); the name field must wait
// for a click of its own, or the editing flag would hold the notch open after the pointer leaves.
TEST_F(PetPageTest, AnActivatedWindowLeavesTheNameFieldAloneUntilItIsClicked) {
    PetTab& tab = open();
    QLineEdit* field = tab.adoption()->nameField();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(editing);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(editing);
}

TEST_F(PetPageTest, APartnersAdoptionTurnsTheCardIntoTheHome) {
    PetTab& tab = open();
    Outbox partner;
    partner.petAdoption = PetAdoption{PetKind::dog, QStringLiteral("<b>Rex</b>"), couple.clock.now()};
    partnerPublishes(partner);
    ASSERT_TRUE(tab.home());
    // The partner's name for the pet is text, shown as typed.
    EXPECT_EQ(tab.home()->nameText(), QStringLiteral("<b>Rex</b>"));
    EXPECT_EQ(tab.home()->feelingText(), QStringLiteral("<b>Rex</b> is so happy"));
}

TEST_F(PetPageTest, ACareTapRecordsTheCareAndPlaysItsReaction) {
    PetTab& tab = openWithPet();
    PetHome& home = *tab.home();
    EXPECT_EQ(home.lastCareText(), QString());
    QTest::mouseClick(home.careButton(PetCare::feed), Qt::LeftButton);
    ASSERT_TRUE(mine().myOutbox().petCare);
    EXPECT_EQ(mine().myOutbox().petCare->back().care, PetCare::feed);
    ASSERT_TRUE(home.reaction());
    EXPECT_EQ(home.reaction()->care, PetCare::feed);
    EXPECT_EQ(home.lastCareText(), QStringLiteral("you fed Mochi just now"));
    couple.advance(60);
    home.refresh();
    EXPECT_EQ(home.lastCareText(), QStringLiteral("you fed Mochi 1m ago"));

    // A trick tap counts once for the tap and once more when the new care action comes back
    // in the next update, so the playground's trick moves on by two.
    const int before = home.tricks();
    QTest::mouseClick(home.careButton(PetCare::trick), Qt::LeftButton);
    EXPECT_EQ(home.tricks(), before + 2);
    EXPECT_EQ(home.playground()->currentFrame()->pet.feeling, PetFeeling::happy);
}

TEST_F(PetPageTest, ASleepingPetsCareRowTakesNoClicks) {
    PetTab& tab = openWithPet();
    couple.clock.setNow(instantOf(QDate(2026, 5, 12), QTime(23, 30), QTimeZone::utc()));
    tab.home()->refresh();
    EXPECT_EQ(tab.home()->feelingText(), QStringLiteral("Mochi is fast asleep, shh"));
    QTest::mouseClick(tab.home()->careButton(PetCare::pet), Qt::LeftButton);
    EXPECT_FALSE(mine().myOutbox().petCare);
    EXPECT_FALSE(tab.home()->reaction());
}

TEST_F(PetPageTest, APartnersFreshCareIsPlayedAndAStaleOneIsNot) {
    PetTab& tab = openWithPet();
    PetHome& home = *tab.home();
    QList<PetAction> care;
    auto partnerCares = [&](PetCare what, double ago) {
        care.append({what, couple.clock.now().adding(-ago)});
        Outbox partner;
        partner.petCare = care;
        partnerPublishes(partner);
    };
    couple.advance(600);
    // The pet's very first care action is not replayed.
    partnerCares(PetCare::feed, 20);
    EXPECT_FALSE(home.reaction());
    EXPECT_EQ(home.lastCareText(), QStringLiteral("ben fed Mochi just now"));
    couple.advance(600);
    partnerCares(PetCare::pet, 40);
    EXPECT_FALSE(home.reaction());
    couple.advance(600);
    partnerCares(PetCare::play, 20);
    ASSERT_TRUE(home.reaction());
    EXPECT_EQ(home.reaction()->care, PetCare::play);
    EXPECT_EQ(home.reaction()->at, couple.clock.now());
}

TEST_F(PetPageTest, DressUpSwapsTheCareRowForThePickerAndKeepsTheOtherHalfOfTheLook) {
    PetTab& tab = openWithPet();
    PetHome& home = *tab.home();
    mine().setPetLook(std::nullopt, PetAccessory::scarf);
    auto* dressUp = home.findChild<QAbstractButton*>(QStringLiteral("dressUp"));
    QTest::mouseClick(dressUp, Qt::LeftButton);
    EXPECT_TRUE(home.isCustomizing());
    EXPECT_TRUE(home.findChild<QWidget*>(QStringLiteral("careRow"))->isHidden());
    EXPECT_EQ(dressUp->accessibleName(), QStringLiteral("Done"));
    QTest::mouseClick(home.swatches()[1], Qt::LeftButton);
    EXPECT_EQ(mine().pet()->look.coat, PetCoat::cream);
    EXPECT_EQ(mine().pet()->look.accessory, PetAccessory::scarf);
    EXPECT_TRUE(home.swatches()[1]->isChosen());
    EXPECT_TRUE(home.chips()[3]->isChosen());
    QTest::mouseClick(home.chips()[2], Qt::LeftButton);
    EXPECT_EQ(mine().pet()->look, (PetLook{PetCoat::cream, PetAccessory::flower, couple.clock.now()}));
    EXPECT_TRUE(home.isCustomizing());
    QTest::mouseClick(dressUp, Qt::LeftButton);
    EXPECT_FALSE(home.isCustomizing());
}

TEST_F(PetPageTest, TheMetersShowTheLevelsAndTurnOrangeBelowThreeTenths) {
    EXPECT_EQ(PetMeter::barColor(0.3), Palette::pink());
    EXPECT_EQ(PetMeter::barColor(0.29), QColor(255, 159, 90));
    EXPECT_EQ(PetMeter::barWidth(0, 200), 8);
    EXPECT_EQ(PetMeter::barWidth(0.5, 200), 100);
    PetTab& tab = openWithPet();
    couple.advance(12 * 3600);
    tab.home()->refresh();
    EXPECT_EQ(tab.home()->foodMeter()->value(), 0.5);
    EXPECT_NEAR(tab.home()->loveMeter()->value(), 1 - 12.0 / 36, 1e-12);
}

TEST_F(PetPageTest, ScenesDrawOnlyWhileThePageIsShown) {
    // The adoption stage.
    PetTab& tab = open();
    const ShownAnimation& stage = tab.adoption()->stage()->animation();
    // Shown, it takes the frames that change its picture (most of them: the chosen one wags).
    frames(5);
    const int shown = stage.frames();
    EXPECT_GE(shown, 3);
    tab.setShownTab(false);
    frames(5);
    EXPECT_EQ(stage.frames(), shown);
    EXPECT_FALSE(ticker.isRunning());

    // The playground: hidden tab, hidden page, shown again.
    tab.setShownTab(true);
    mine().adoptPet(PetKind::dog, QString());
    const ShownAnimation& playground = tab.home()->playground()->animation();
    frames(3);
    EXPECT_EQ(playground.frames(), 3);
    tab.setShownTab(false);
    frames(3);
    EXPECT_EQ(playground.frames(), 3);
    tab.setShownTab(true);
    frames(3);
    EXPECT_EQ(playground.frames(), 6);
    tab.hide();
    frames(3);
    EXPECT_EQ(playground.frames(), 6);
    EXPECT_FALSE(ticker.isRunning());
    tab.show();
    frames(2);
    EXPECT_EQ(playground.frames(), 8);
}

TEST_F(PetPageTest, TheFactoryBuildsThePetPage) {
    PageContext context;
    context.state = couple.stateA.get();
    context.clock = &couple.clock;
    std::unique_ptr<NotchPage> built(makePetPage(context, nullptr));
    EXPECT_TRUE(qobject_cast<PetTab*>(built.get()));
    EXPECT_EQ(built->size(), QSize(580, 240));
}

// Records the regions a widget paints.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent*>(e)->region());
        return false;
    }
};

TEST_F(PetPageTest, AnIdlePlaygroundRestsBetweenChangesAndRepaintsOnlyWhatMoves) {
    const struct Case {
        const char* what;
        QTime time;
        int mostFrames; // of 180; the happy tail moves a pixel on most frames, more so at 2×
    } cases[] = {{"awake, tail wagging", QTime(10, 0), 165}, {"asleep under the stars", QTime(23, 30), 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page.reset();
        couple.clock.setNow(instantOf(QDate(2026, 5, 12), c.time, QTimeZone::utc()));
        PetTab& tab = openWithPet();
        PlaygroundView* view = tab.home()->playground();
        PaintLog log(view);
        int wanted = 0;
        const int before = view->animation().frames();
        ASSERT_TRUE(view->shownFrame());
        const PlaygroundFrame first = *view->shownFrame();
        for (int i = 0; i < 180; ++i) {
            couple.advance(1.0 / 60);
            wanted += ticker.wantsFrames() ? 1 : 0;
            ticker.tick();
            QApplication::processEvents();
        }
        // Frames only when the picture changes: the ticker rests in between.
        const int taken = view->animation().frames() - before;
        EXPECT_GT(taken, 0);
        EXPECT_LT(taken, c.mostFrames);
        EXPECT_LT(wanted, c.mostFrames);
        ASSERT_TRUE(view->shownFrame());
        EXPECT_TRUE(view->shownFrame()->isIdle());
        // Never the whole scene: the pet's square, the tail, clouds or stars, the sleep mark.
        ASSERT_FALSE(log.regions.isEmpty());
        // What moves, wherever it went meanwhile.
        QRegion moving;
        for (int i = 0; i <= 180; ++i)
            moving += changedArea(first, playgroundFrame(tab.home()->pet(), Date{first.t + i / 60.0}, std::nullopt, 0));
        for (const QRegion& r : std::as_const(log.regions)) {
            EXPECT_TRUE((r - moving).isEmpty()) << r.boundingRect().x() << ',' << r.boundingRect().y() << ' '
                                                << r.boundingRect().width() << 'x' << r.boundingRect().height();
        }
        const bool tailAlone = std::any_of(log.regions.begin(), log.regions.end(), [&](const QRegion& r) {
            return (r - QRegion(tailArea(*view->shownFrame()).toAlignedRect())).isEmpty();
        });
        EXPECT_EQ(tailAlone, c.time.hour() == 10); // a sleeping pet's tail is still
        if (!tailAlone)
            continue;
        // A wag step repaints the tail's old and new places, less than all the swing reaches;
        // the rest of the pet is kept as a picture, made again only when it moved.
        const QRect swing = tailArea(*view->shownFrame()).toAlignedRect();
        const auto steps = std::count_if(log.regions.begin(), log.regions.end(), [&](const QRegion& r) {
            const QRect b = r.boundingRect();
            return swing.contains(b) && b.width() * b.height() < swing.width() * swing.height();
        });
        EXPECT_GT(steps, 60);
        EXPECT_GT(view->painter().bodyLayer().built(), 0);
        EXPECT_LT(view->painter().bodyLayer().built(), steps / 3);
    }
}

// A tail step's frame looks only at the tail until the rest of the scene next changes: after every
// display frame, awake or asleep, what the screen shows of the scene but for the tail still looks
// as the scene of that moment.
TEST_F(PetPageTest, TheSceneOnScreenKeepsUpWithTheSceneBetweenTailSteps) {
    for (const QTime time : {QTime(10, 0), QTime(23, 30)}) {
        SCOPED_TRACE(time.toString().toStdString());
        page.reset();
        couple.clock.setNow(instantOf(QDate(2026, 5, 12), time, QTimeZone::utc()));
        PetTab& tab = openWithPet();
        PlaygroundView* view = tab.home()->playground();
        int stale = 0, scenes = 0;
        std::optional<PlaygroundFrame> last;
        for (int i = 0; i < 240; ++i) {
            couple.advance(1.0 / 60);
            ticker.tick();
            QApplication::processEvents();
            const PlaygroundFrame scene = playgroundFrame(tab.home()->pet(), couple.clock.now(), std::nullopt, 0);
            ASSERT_TRUE(view->shownFrame());
            stale += looksDifferent(*view->shownFrame(), scene, view->devicePixelRatioF(), false) ? 1 : 0;
            scenes += last && last->t != view->shownFrame()->t ? 1 : 0;
            last = view->shownFrame();
        }
        EXPECT_EQ(stale, 0);
        EXPECT_GT(scenes, 4); // the body, clouds or stars moved on meanwhile, and were shown
    }
}

// The playground repaints part of itself in bands, drawing only what reaches into each: over the
// frame before, the same pixels there as a whole repaint, at 1× and 2×, for the tail's box and
// for everything that moved.
TEST_F(PetPageTest, APartialRepaintOfThePlaygroundMatchesAWholeOneThere) {
    couple.clock.setNow(instantOf(QDate(2026, 5, 12), QTime(10, 0), QTimeZone::utc()));
    PetTab& tab = openWithPet();
    PlaygroundView* view = tab.home()->playground();
    QApplication::processEvents();
    for (const double ratio : {1.0, 2.0}) {
        for (const bool tailOnly : {true, false}) {
            SCOPED_TRACE(testing::Message() << ratio << "x, " << (tailOnly ? "the tail" : "what moved"));
            auto render = [&](const QRegion& region, QImage* onto = nullptr) {
                QImage image(view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::transparent);
                if (onto)
                    image = *onto;
                // The region's corner lands at the target offset: the same place as in the view.
                view->render(&image, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
                return image;
            };
            const PlaygroundFrame before = *view->currentFrame();
            QImage partial = render(QRegion(view->rect()));
            couple.advance(0.35);
            const PlaygroundFrame after = *view->currentFrame();
            const QRegion area = tailOnly ? QRegion(tailArea(after).toAlignedRect()) : changedArea(before, after);
            ASSERT_NE(area.boundingRect(), view->rect());
            partial = render(area, &partial);
            const QImage whole = render(QRegion(view->rect()));
            int differing = 0;
            for (const QRect& r : area)
                for (int y = int(r.top() * ratio); y < int((r.bottom() + 1) * ratio); ++y)
                    for (int x = int(r.left() * ratio); x < int((r.right() + 1) * ratio); ++x)
                        differing += whole.pixel(x, y) != partial.pixel(x, y);
            EXPECT_EQ(differing, 0);
        }
    }
}

// On the notch's opaque black the scenes paint every pixel of their squares, so nothing beneath
// them need be repainted with them: the same pixels as the clear scene laid on black, corners and
// all, at 1x and 2x, for the adoption stage and for the playground idle and mid-answer.
TEST_F(PetPageTest, OnAnOpaqueBackdropTheScenesPaintEveryPixelAsTheClearSceneOnIt) {
    const auto onBlack = [this] {
        PageContext context;
        context.state = couple.stateA.get();
        context.clock = &couple.clock;
        context.backdrop = Qt::black;
        auto tab = std::make_unique<PetTab>(context, nullptr, &ticker);
        tab->show();
        QApplication::processEvents();
        return tab;
    };
    // The opaque scene over stray pixels, the clear one over black.
    const auto same = [](QWidget* opaque, QWidget* clear) {
        EXPECT_TRUE(opaque->testAttribute(Qt::WA_OpaquePaintEvent));
        EXPECT_FALSE(clear->testAttribute(Qt::WA_OpaquePaintEvent));
        for (const double ratio : {1.0, 2.0}) {
            QImage a(opaque->size() * ratio, QImage::Format_ARGB32_Premultiplied), b = a;
            a.setDevicePixelRatio(ratio);
            b.setDevicePixelRatio(ratio);
            a.fill(QColor(255, 0, 255, 128));
            b.fill(Qt::black);
            opaque->render(&a, QPoint(), QRegion(), QWidget::RenderFlags());
            clear->render(&b, QPoint(), QRegion(), QWidget::RenderFlags());
            EXPECT_EQ(a, b) << ratio << 'x';
        }
    };
    {
        auto black = onBlack();
        open();
        same(black->adoption()->stage(), page->adoption()->stage());
    }
    mine().adoptPet(PetKind::cat, QString());
    auto black = onBlack();
    open();
    same(black->home()->playground(), page->home()->playground());
    black->home()->react(PetCare::trick);
    page->home()->react(PetCare::trick);
    frames(12);
    QApplication::processEvents();
    ASSERT_FALSE(page->home()->playground()->currentFrame()->isIdle());
    same(black->home()->playground(), page->home()->playground());
}

TEST_F(PetPageTest, ACareTapWakesTheRestingPlaygroundForItsAnswer) {
    PetTab& tab = openWithPet();
    PlaygroundView* view = tab.home()->playground();
    frames(30);
    QApplication::processEvents();
    tab.home()->react(PetCare::trick);
    // Every frame of the answer, from the next one on, and the whole scene repainted.
    const int before = view->animation().frames();
    PaintLog log(view);
    frames(10);
    QApplication::processEvents();
    EXPECT_EQ(view->animation().frames(), before + 10);
    ASSERT_FALSE(log.regions.isEmpty());
    EXPECT_EQ(log.regions.last().boundingRect(), view->rect());
}

TEST_F(PetPageTest, TheAdoptionStageRepaintsOnlyThePreviewsAndRestsWhenTheyDoNotMove) {
    PetTab& tab = open();
    AdoptionStage* stage = tab.adoption()->stage();
    QApplication::processEvents();
    PaintLog log(stage);
    const int before = stage->animation().frames();
    for (int i = 0; i < 120; ++i) {
        couple.advance(1.0 / 60);
        ticker.tick();
        QApplication::processEvents();
    }
    EXPECT_LT(stage->animation().frames() - before, 120);
    ASSERT_FALSE(log.regions.isEmpty());
    for (const QRegion& r : std::as_const(log.regions))
        EXPECT_TRUE((r - QRegion(stage->previewArea())).isEmpty());
    // Most of them a wag step: a tail's old and new places, within the swing of one tail.
    ASSERT_TRUE(stage->shownLook());
    const auto steps = std::count_if(log.regions.begin(), log.regions.end(), [&](const QRegion& r) {
        return stage->tailArea(*stage->shownLook(), 0).contains(r.boundingRect()) ||
               stage->tailArea(*stage->shownLook(), 1).contains(r.boundingRect());
    });
    EXPECT_GT(steps, log.regions.size() / 2);
    // Choosing the dog springs both previews: every frame until they settle.
    tab.adoption()->setKind(PetKind::dog);
    const int picked = stage->animation().frames();
    frames(10);
    EXPECT_EQ(stage->animation().frames(), picked + 10);
}

} // namespace
} // namespace vm::test
