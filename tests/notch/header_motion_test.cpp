// The header's comings and goings at their key times in virtual time: the mood wing leaves the
// way it came, and the status slot fades in and out.

#include "notch/notch_header.h"
#include "notch/support/notch_fixture.h"

#include <gtest/gtest.h>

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
