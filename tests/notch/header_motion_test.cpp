// The header's comings and goings at their key times in virtual time: the mood wing leaves the
// way it came without what takes its place ever overlapping it, and the status slot fades in and
// out.

#include "notch/notch_header.h"
#include "notch/support/notch_fixture.h"

#include "model/constants.h"

#include <gtest/gtest.h>

#include <QImage>

namespace vm::test {
namespace {

using Wing = NotchHeaderView::RightWing;

struct HeaderMotion : ::testing::Test {
    HeaderMotion() {
        header.resize(620, 32);
        header.show();
    }
    NotchFixture f;
    NotchHeaderView header{f.state(), QSizeF(180, 32), f.clock, f.ticker};
};

TEST_F(HeaderMotion, AClearedMoodShrinksAwayByTheSpringItCameWith) {
    Outbox partner;
    partner.mood = QStringLiteral("😊");
    f.couple.partnerPublishes(partner);
    ASSERT_EQ(header.currentWing().kind, Wing::Kind::mood);
    f.advance(2);
    EXPECT_FALSE(header.leavingMoodScale());

    f.couple.partnerPublishes(Outbox{});
    EXPECT_EQ(header.currentWing().kind, Wing::Kind::heart);
    const SpringMotion leave{1, 0, 0.00001, {0.35, 0.6, 0}};
    double elapsed = 0;
    for (double t : {0.0, 0.05, 0.1, 0.2}) {
        SCOPED_TRACE(t);
        f.advance(t - elapsed);
        elapsed = t;
        ASSERT_TRUE(header.leavingMoodScale());
        EXPECT_NEAR(*header.leavingMoodScale(), std::max(0.00001, leave.value(t)), 1e-9);
    }
    f.advance(leave.settlingTime() - elapsed);
    EXPECT_FALSE(header.leavingMoodScale());

    // Off screen the mood just goes.
    f.couple.partnerPublishes(partner);
    header.hide();
    f.couple.partnerPublishes(Outbox{});
    EXPECT_FALSE(header.leavingMoodScale());
}

// The mood wing gives way to the heart or to "away" in the real notch, whose wing narrows on its
// spring meanwhile: at every frame of the change the newcomer stays out of the shrinking mood's
// way, and the heart's pink is drawn only where the newcomer is said to be. Once it shows, it stays.
TEST(HeaderMoodLeaving, WhatTakesTheMoodsPlaceNeverOverlapsIt) {
    const struct {
        const char* name;
        bool words;
        bool away;
    } cases[] = {
        {"mood with its word, to the heart", true, false},
        {"mood alone, to the heart", false, false},
        {"mood with its word, to away", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotchFixture f;
        f.state().setShowsMoodWord(c.words);
        Outbox partner;
        partner.mood = QStringLiteral("\U0001F4BB"); // busy: a laptop, nothing pink in it
        f.couple.partnerPublishes(partner);
        NotchView& view = f.build();
        view.resize(1440, 120);
        view.show();
        NotchHeaderView* header = view.header();
        f.advance(2);
        ASSERT_EQ(header->currentWing().kind, Wing::Kind::mood);
        ASSERT_FALSE(header->leavingMoodRect());

        Outbox next;
        if (c.away)
            next.awayUntil = f.clock.now().adding(3600);
        f.couple.partnerPublishes(next);
        ASSERT_EQ(header->currentWing().kind, c.away ? Wing::Kind::away : Wing::Kind::heart);
        int heldFrames = 0;
        bool shown = false;
        for (int frame = 0; frame <= 60; ++frame) {
            SCOPED_TRACE(frame);
            const auto leaving = header->leavingMoodRect();
            const auto wing = header->wingRect();
            if (leaving && wing)
                EXPECT_FALSE(leaving->intersects(*wing)) << "mood " << leaving->left() << "–" << leaving->right()
                                                         << ", newcomer " << wing->left() << "–" << wing->right();
            EXPECT_TRUE(wing || !shown) << "shown, then held again";
            shown = shown || wing.has_value();
            heldFrames += !wing;
            if (!c.away) {
                // On screen: the heart's pink only inside the newcomer's place, and none while it waits.
                const QImage drawn = header->grab().toImage();
                const double ratio = drawn.devicePixelRatio();
                const QColor pink = Palette::pink();
                for (int y = 0; y < drawn.height(); ++y)
                    for (int x = drawn.width() / 2; x < drawn.width(); ++x) {
                        const QColor px = drawn.pixelColor(x, y);
                        if (std::abs(px.red() - pink.red()) > 30 || std::abs(px.green() - pink.green()) > 30 ||
                            std::abs(px.blue() - pink.blue()) > 30)
                            continue;
                        const QPointF at((x + 0.5) / ratio, (y + 0.5) / ratio);
                        ASSERT_TRUE(wing && wing->adjusted(-1, -1, 1, 1).contains(at))
                            << "pink at " << at.x() << "," << at.y();
                    }
            }
            f.advance(1.0 / 60);
        }
        EXPECT_TRUE(shown);
        EXPECT_GT(heldFrames, 0); // it did wait for the mood
        EXPECT_LT(heldFrames, 15); // ... only while the mood was in its way
        EXPECT_FALSE(header->leavingMoodRect());
    }
}

TEST_F(HeaderMotion, TheStatusSlotFadesInWithTheOpenRowAndOutWhenTheStatusEnds) {
    Outbox away;
    away.awayUntil = f.clock.now().adding(3600);
    f.couple.partnerPublishes(away);
    ASSERT_EQ(header.statusLines().size(), 3);
    EXPECT_EQ(header.statusOpacity(), 0); // closed: no slot

    header.setOpen(true);
    EXPECT_EQ(header.statusOpacity(), 0);
    f.advance(0.1);
    EXPECT_NEAR(header.statusOpacity(), TimingCurve::easeOut()(0.5), 1e-9);
    f.advance(0.1);
    EXPECT_EQ(header.statusOpacity(), 1);

    // The partner is back: the last status fades out over the same ease.
    f.couple.partnerPublishes(Outbox{});
    EXPECT_TRUE(header.statusLines().isEmpty());
    EXPECT_EQ(header.statusOpacity(), 1);
    f.advance(0.1);
    EXPECT_NEAR(header.statusOpacity(), 1 - TimingCurve::easeOut()(0.5), 1e-9);
    f.advance(0.1);
    EXPECT_EQ(header.statusOpacity(), 0);

    // It comes back while open, and leaves with the open row when the notch closes.
    f.couple.partnerPublishes(away);
    f.advance(0.2);
    EXPECT_EQ(header.statusOpacity(), 1);
    header.setOpen(false);
    f.advance(0.1);
    EXPECT_NEAR(header.statusOpacity(), 1 - TimingCurve::easeOut()(0.5), 1e-9);
    f.advance(0.1);
    EXPECT_EQ(header.statusOpacity(), 0);
}

} // namespace
} // namespace vm::test
