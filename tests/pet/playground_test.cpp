// The playground as a pure function of (pet, now, reaction, trick), checked at the key times of
// each motion, and its painter: the pet stands inside the clipped square, the background is
// built once per look, and the spin has real perspective.

#include "pet/playground.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

namespace vm::test {
namespace {

constexpr double hour = 3600;
constexpr double day = 86400;

class PlaygroundTest : public ::testing::Test {
protected:
    void SetUp() override { setCurrentTimeZone(QTimeZone::utc()); }
    void TearDown() override { setCurrentTimeZone(std::nullopt); }

    // A cat adopted days ago, fed and petted `fedAgo` / `lovedAgo` before `now`: by default
    // content, so a reaction's happy face shows.
    Pet pet(Date now, double fedAgo = 10 * hour, double lovedAgo = hour, double adoptedAgo = 5 * day) const {
        Pet p;
        p.adoption = {PetKind::cat, QStringLiteral("Mochi"), now.adding(-adoptedAgo)};
        p.care.append({{PetCare::feed, now.adding(-fedAgo)}, true});
        p.care.append({{PetCare::pet, now.adding(-lovedAgo)}, false});
        std::stable_sort(p.care.begin(), p.care.end(),
                         [](const Pet::Care& a, const Pet::Care& b) { return a.action.at < b.action.at; });
        return p;
    }
    // 10:00 and 23:30 UTC on some day.
    const Date morning = instantOf(QDate(2026, 5, 12), QTime(10, 0), QTimeZone::utc());
    const Date night = instantOf(QDate(2026, 5, 12), QTime(23, 30), QTimeZone::utc());

    PlaygroundFrame frame(Date now, std::optional<PetCare> care, double age, int trick = 0) const {
        std::optional<PetReaction> reaction;
        if (care)
            reaction = PetReaction{*care, now.adding(-age)};
        return playgroundFrame(pet(now), now, reaction, trick);
    }
};

TEST_F(PlaygroundTest, WithoutAReactionThePetStandsStillAndTheToyRests) {
    const PlaygroundFrame f = frame(morning, std::nullopt, 0);
    EXPECT_EQ(f.age, 99);
    EXPECT_EQ(f.toy, QPointF(88, 92));
    EXPECT_TRUE(f.particles.isEmpty());
    EXPECT_EQ(f.petCentre, QPointF(0, 34));
    EXPECT_EQ(f.spin, 0);
    EXPECT_EQ(f.turn, 0);
    EXPECT_EQ(f.pet.feeling, f.feeling);
    EXPECT_EQ(f.toyGlyph, QStringLiteral("🧶"));
    EXPECT_FALSE(f.night);
}

TEST_F(PlaygroundTest, MotionsAtTheirKeyTimes) {
    const double pi = M_PI;
    const struct Case {
        const char* what;
        PetCare care;
        int trick;
        double age;
        double hop, jump, spin, turn, side;
        QPointF toy;
    } cases[] = {
        {"feed starts", PetCare::feed, 0, 0, 0, 0, 0, 0, 0, {88, 92}},
        {"feed peaks", PetCare::feed, 0, 0.3, 16, 0, 0, 0, 0, {88, 62}},
        {"feed lands", PetCare::feed, 0, 0.6, 0, 0, 0, 0, 0, {88, 92}},
        {"play throws the toy", PetCare::play, 0, 0.3, 16, 0, 0, 0, 0, {48, 62}},
        {"pet wiggles",
         PetCare::pet,
         0,
         0.05,
         0,
         0,
         0,
         0.95 * 6 * std::sin(1.5),
         0,
         {88, 92 - 30 * std::sin(pi / 12)}},
        {"pet is still after 1 s", PetCare::pet, 0, 1.0, 0, 0, 0, 0, 0, {88, 92}},
        {"trick 1 jumps", PetCare::trick, 1, 0.45, 0, 46, 0, 0, 0, {88, 92 - 30 * std::sin(0.75 * pi)}},
        {"trick 2 rolls", PetCare::trick, 2, 0.45, 0, 0, 0, 180, 30, {88, 92 - 30 * std::sin(0.75 * pi)}},
        {"trick 3 spins", PetCare::trick, 3, 0.45, 0, 0, 180, 0, 0, {88, 92 - 30 * std::sin(0.75 * pi)}},
        {"trick 1 ends", PetCare::trick, 1, 0.9, 0, 0, 0, 0, 0, {88, 92}},
        {"trick 2 ends", PetCare::trick, 2, 0.9, 0, 0, 0, 360, 0, {88, 92}},
        {"trick 3 ends", PetCare::trick, 3, 0.9, 0, 0, 360, 0, 0, {88, 92}},
        {"trick 3 a quarter in",
         PetCare::trick,
         3,
         0.225,
         0,
         0,
         45,
         0,
         0,
         {88, 92 - 30 * std::sin(0.375 * pi)}},
    };
    // The reaction's age comes from two dates some 8e8 s from the reference, so it is exact to
    // about 1e-7 s; the tolerance allows for that at the fastest motion (a spin, 800°/s).
    const double e = 1e-3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlaygroundFrame f = frame(morning, c.care, c.age, c.trick);
        EXPECT_NEAR(f.hop, c.hop, e);
        EXPECT_NEAR(f.jump, c.jump, e);
        EXPECT_NEAR(f.spin, c.spin, e);
        EXPECT_NEAR(f.turn, c.turn, e);
        EXPECT_NEAR(f.side, c.side, e);
        EXPECT_NEAR(f.toy.x(), c.toy.x(), e);
        EXPECT_NEAR(f.toy.y(), c.toy.y(), e);
        // The pet is moved by its motion and stands 34 below the centre, once.
        EXPECT_NEAR(f.petCentre.x(), c.side, e);
        EXPECT_NEAR(f.petCentre.y(), 34 - c.hop - c.jump, e);
    }
}

TEST_F(PlaygroundTest, GlyphsRiseOneAfterAnotherAndFadeAndTheHappyFaceLasts) {
    const struct {
        double age;
        int glyphs;                // particles in the frame
        double opacity0, opacity1; // of the first and second glyph
        double y0;
        bool happy;
    } cases[] = {
        {0, 2, 0, 0, -10, true},
        {0.3, 2, 1 - 0.3 / 1.3, 1 - 0.15 / 1.3, -10 - 70 * 0.3 / 1.3, true},
        {1.3, 2, 0, 1 - 1.15 / 1.3, -80, true},
        {1.45, 2, 0, 0, -80, true},
        {1.6, 0, 0, 0, 0, true},
        {2.49, 0, 0, 0, 0, true},
        {2.5, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        const PlaygroundFrame f = frame(morning, PetCare::feed, c.age);
        ASSERT_EQ(f.particles.size(), c.glyphs);
        EXPECT_EQ(f.pet.feeling == PetFeeling::happy, c.happy);
        if (!c.glyphs)
            continue;
        EXPECT_EQ(f.particles[0].text, QStringLiteral("🐟"));
        EXPECT_EQ(f.particles[1].text, QStringLiteral("😋"));
        EXPECT_EQ(f.particles[0].at.x(), -26);
        EXPECT_EQ(f.particles[1].at.x(), 0);
        EXPECT_NEAR(f.particles[0].opacity, c.opacity0, 1e-6);
        EXPECT_NEAR(f.particles[1].opacity, c.opacity1, 1e-6);
        EXPECT_NEAR(f.particles[0].at.y(), c.y0, 1e-5);
    }
    // Three glyphs sit at -26, 0 and 26.
    const PlaygroundFrame trick = frame(morning, PetCare::trick, 0.5, 1);
    ASSERT_EQ(trick.particles.size(), 3);
    EXPECT_EQ(trick.particles[2].at.x(), 26);
    EXPECT_EQ(trick.particles[0].text, QStringLiteral("⭐️"));
}

TEST_F(PlaygroundTest, ASleepingPetKeepsItsFaceAndTheNightWhileItAnswers) {
    const PlaygroundFrame f = frame(night, PetCare::feed, 0.3);
    EXPECT_EQ(f.feeling, PetFeeling::sleeping);
    EXPECT_EQ(f.pet.feeling, PetFeeling::sleeping);
    EXPECT_TRUE(f.night);
    EXPECT_NEAR(f.hop, 16, 1e-3);
    EXPECT_EQ(f.particles.size(), 2);
    ASSERT_TRUE(f.sleepMark.has_value());
    EXPECT_EQ(f.starOpacity.size(), 9);
    for (double o : f.starOpacity) {
        EXPECT_GE(o, 0.4);
        EXPECT_LE(o, 0.9);
    }
    EXPECT_EQ(PlaygroundFrame::starAt(1), QPointF(-47, -63));
    EXPECT_EQ(PlaygroundFrame::starAt(8), QPointF(-76, -74));
}

TEST_F(PlaygroundTest, ASickPetAtNightIsDrawnUnderTheDaySky) {
    const Pet starving = pet(night, 49 * hour);
    const PlaygroundFrame f = playgroundFrame(starving, night, std::nullopt, 0);
    EXPECT_EQ(f.feeling, PetFeeling::sick);
    EXPECT_FALSE(f.night);
    EXPECT_FALSE(f.sleepMark.has_value());
}

TEST_F(PlaygroundTest, TheBowlShowsFoodOnlyAboveThreeTenths) {
    // Fed exactly 16 h 48 min ago the level is 0.3 itself: the bowl is empty. A second sooner,
    // there is still food.
    const double boundary = 16 * hour + 48 * 60;
    const PlaygroundFrame atBoundary = playgroundFrame(pet(morning, boundary), morning, std::nullopt, 0);
    EXPECT_EQ(atBoundary.food, 0.3);
    EXPECT_FALSE(atBoundary.bowlHasFood);
    const PlaygroundFrame before = playgroundFrame(pet(morning, boundary - 1), morning, std::nullopt, 0);
    EXPECT_TRUE(before.bowlHasFood);
    // 0.31 food shows; love has the same kind of boundary at 25 h 12 min.
    EXPECT_TRUE(playgroundFrame(pet(morning, 0.69 * day), morning, std::nullopt, 0).bowlHasFood);
    EXPECT_EQ(pet(morning, hour, 25 * hour + 12 * 60).loveLevel(morning), 0.3);
}

TEST_F(PlaygroundTest, TheStageFollowsTheDaysSinceAdoption) {
    const struct {
        double days;
        PetStage stage;
    } cases[] = {{0, PetStage::baby},   {2, PetStage::baby},   {3, PetStage::young}, {13, PetStage::young},
                 {14, PetStage::grown}, {59, PetStage::grown}, {60, PetStage::wise}};
    for (const auto& c : cases) {
        const Pet p = pet(morning, 10 * hour, hour, c.days * day);
        EXPECT_EQ(playgroundFrame(p, morning, std::nullopt, 0).pet.stage, c.stage) << c.days;
    }
}

TEST(SpinInDepthTest, AFullTurnInPerspective) {
    // Unturned: nothing moves; half a turn mirrors; in between the near side looks taller.
    EXPECT_TRUE(spinInDepth(0, 130).isIdentity());
    const QTransform half = spinInDepth(180, 130);
    EXPECT_NEAR(half.map(QPointF(40, 20)).x(), -40, 1e-9);
    EXPECT_NEAR(half.map(QPointF(40, 20)).y(), 20, 1e-9);
    const QTransform turned = spinInDepth(60, 130);
    const double left = std::abs(turned.map(QPointF(-50, 50)).y());
    const double right = std::abs(turned.map(QPointF(50, 50)).y());
    EXPECT_GT(std::abs(left - right), 10);
    EXPECT_EQ(turned.type(), QTransform::TxProject);
    EXPECT_EQ(trickEase(0), 0);
    EXPECT_EQ(trickEase(0.5), 0.5);
    EXPECT_EQ(trickEase(1), 1);
}

// The frame drawn alone, at 1×.
QImage drawn(PlaygroundPainter& painter, const PlaygroundFrame& f) {
    QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, f);
    return image;
}

TEST_F(PlaygroundTest, AGrownPetsPawsStayInsideTheSquare) {
    Pet grown = pet(morning, hour, hour, 20 * day);
    grown.look.coat = PetCoat::grey;
    PlaygroundPainter painter;
    const QImage image = drawn(painter, playgroundFrame(grown, morning, std::nullopt, 0));
    // The lowest row with the grey coat's body colour: the paws, well above the bottom edge.
    const QColor body = coatColors(PetCoat::grey).body;
    int lowest = -1;
    for (int y = 0; y < 240; ++y)
        for (int x = 90; x < 150; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - body.red()) < 3 && std::abs(c.green() - body.green()) < 3 &&
                std::abs(c.blue() - body.blue()) < 3)
                lowest = y;
        }
    EXPECT_GT(lowest, 190);
    EXPECT_LT(lowest, 232);
}

// A repaint of only an area, drawing only the parts that reach into it, over the frame before:
// inside the area the same pixels as the whole frame drawn afresh.
TEST_F(PlaygroundTest, ARepaintOfAnAreaMatchesTheWholePaintThere) {
    struct Case {
        const char* name;
        PetKind kind;
        Date at;
        double ratio;
        bool tailOnly;
    };
    const Case cases[] = {
        {"cat by day, what moved", PetKind::cat, morning, 1, false},
        {"cat by day, the tail alone", PetKind::cat, morning, 1, true},
        {"dog by day at 2x, the tail alone", PetKind::dog, morning, 2, true},
        {"dog asleep at night at 2x, what moved", PetKind::dog, night, 2, false},
        {"cat asleep at night, what moved", PetKind::cat, night.adding(0.4), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pet p = pet(c.at);
        p.adoption.kind = c.kind;
        const PlaygroundFrame before = playgroundFrame(p, c.at, std::nullopt, 0);
        const PlaygroundFrame after = playgroundFrame(p, c.at.adding(0.35), std::nullopt, 0);
        const QRegion area = c.tailOnly ? QRegion(tailArea(after).toAlignedRect()) : changedArea(before, after);
        ASSERT_FALSE(area.isEmpty());
        ASSERT_LT(area.boundingRect().width() * area.boundingRect().height(), 240 * 200);
        auto image = [&] {
            QImage i(QSize(240, 240) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            i.setDevicePixelRatio(c.ratio);
            i.fill(Qt::transparent);
            return i;
        };
        PlaygroundPainter painter;
        QImage whole = image(), repainted = image();
        {
            QPainter w(&whole);
            painter.paint(w, after);
            QPainter r(&repainted);
            painter.paint(r, before);
            // As a widget's repaint: the area as the clip, its bounds as what is to be drawn.
            r.setClipRegion(area);
            const QRectF visible(area.boundingRect());
            painter.paint(r, after, &visible);
        }
        int differing = 0;
        for (const QRect& rect : area)
            for (int y = int(rect.top() * c.ratio); y < int((rect.bottom() + 1) * c.ratio); ++y)
                for (int x = int(rect.left() * c.ratio); x < int((rect.right() + 1) * c.ratio); ++x)
                    differing += whole.pixel(x, y) != repainted.pixel(x, y);
        EXPECT_EQ(differing, 0);
        // The frames differ inside the area, so the repaint drew something there.
        EXPECT_NE(whole, [&] {
            QImage b = image();
            QPainter bp(&b);
            painter.paint(bp, before);
            bp.end();
            return b;
        }());
    }
}

TEST_F(PlaygroundTest, TheStillBackgroundIsBuiltOncePerLook) {
    PlaygroundPainter painter;
    drawn(painter, frame(morning, std::nullopt, 0));
    drawn(painter, frame(morning.adding(0.016), PetCare::feed, 0.2));
    EXPECT_EQ(painter.backgroundsBuilt(), 1);
    drawn(painter, frame(night, std::nullopt, 0));
    EXPECT_EQ(painter.backgroundsBuilt(), 2);
    drawn(painter, frame(morning, std::nullopt, 0));
    EXPECT_EQ(painter.backgroundsBuilt(), 2);
}

TEST_F(PlaygroundTest, TheBackgroundIsKeptPerPixelRatioAndRoundedCorners) {
    PlaygroundPainter painter;
    const PlaygroundFrame f = frame(morning, std::nullopt, 0);
    drawn(painter, f);
    QImage twice(480, 480, QImage::Format_ARGB32_Premultiplied);
    twice.setDevicePixelRatio(2);
    twice.fill(Qt::transparent);
    {
        QPainter p(&twice);
        painter.paint(p, f);
    }
    EXPECT_EQ(painter.backgroundsBuilt(), 2);
    drawn(painter, f);
    EXPECT_EQ(painter.backgroundsBuilt(), 2);
    // Rounded corners are a new background, clear outside the curve.
    EXPECT_EQ(qAlpha(drawn(painter, f).pixel(0, 0)), 255);
    painter.setCornerRadius(16);
    const QImage rounded = drawn(painter, f);
    EXPECT_EQ(painter.backgroundsBuilt(), 3);
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(rounded.pixel(120, 2)), 255);
}

TEST_F(PlaygroundTest, IdleFramesDifferOnlyByWhatMovesAndOnlyWhenItMovedAPixel) {
    const Pet p = pet(morning);
    const PlaygroundFrame a = playgroundFrame(p, morning, std::nullopt, 0);
    // The same frame looks the same; the next visible change is a frame that moved a pixel.
    EXPECT_FALSE(looksDifferent(a, a, 1));
    const double next = nextVisibleChange(p, a, 1, 1.0 / 60, 1);
    EXPECT_GT(next, a.t);
    EXPECT_TRUE(looksDifferent(a, playgroundFrame(p, Date{next}, std::nullopt, 0), 1));
    EXPECT_FALSE(looksDifferent(a, playgroundFrame(p, Date{next - 1.0 / 60}, std::nullopt, 0), 1));
    // At 2× a pixel comes sooner.
    EXPECT_LE(nextVisibleChange(p, a, 2, 1.0 / 60, 1), next);
    // Idle, the changed area is what moves (all the pet can cover: the drawing's tests hold every
    // pixel of it there), well short of the scene; answering a care action it is the whole scene.
    const QRegion idle = changedArea(a, playgroundFrame(p, Date{next}, std::nullopt, 0));
    EXPECT_TRUE(idle.boundingRect().contains(a.pet.drawnBounds().translated(petOrigin(a)).toAlignedRect()));
    EXPECT_LT(idle.boundingRect().height(), 240);
    EXPECT_TRUE(idle.boundingRect().contains(tailArea(a).toAlignedRect()));
    const PlaygroundFrame answering = frame(morning, PetCare::feed, 0.2);
    EXPECT_TRUE(looksDifferent(a, answering, 1));
    EXPECT_EQ(changedArea(a, answering), QRegion(0, 0, 240, 240));
}

} // namespace
} // namespace vm::test
