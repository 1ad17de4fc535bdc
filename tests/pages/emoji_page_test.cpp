// The Emoji page: the newest emoji of either side, the status line's forms and colours, the
// stored mode, the highlight that clears 3 s after delivery, and sending back.

#include "model/constants.h"
#include "kit/small_segmented.h"
#include "pages/emoji/emoji_model.h"
#include "pages/emoji/emoji_page.h"
#include "pages/support/send_couple.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vm::test {
namespace {

// 800000000 is not a whole number of minutes: it lies 20 s past one, since 13333333 * 60 is
// 799999980. Tests that depend on minute boundaries therefore have to round it down first.
const Date t0{800000000.0};

// Builds the outbox of one side that has sent exactly one emoji. Passing std::nullopt keeps the
// emoji but leaves out its send time, which differs from an empty Outbox, where there is no emoji
// to pick at all.
Outbox withEmoji(const QString& emoji, std::optional<Date> at) {
    Outbox o;
    o.emojisSent = 1;
    o.lastEmoji = SentEmoji{emoji, EmojiMode::notch, at};
    return o;
}

TEST(EmojiLatest, PicksTheNewestSideWithMineOnTiesAndMissingTimesOldest) {
    struct Case {
        const char* name;
        Outbox mine, partner;
        std::optional<QString> expected;
        // Compared only when an emoji is found, so the false in the "none" row is just a filler.
        bool mine_;
    };
    const Case cases[] = {
        {"none", Outbox{}, Outbox{}, std::nullopt, false},
        {"only mine", withEmoji("🥰", t0), Outbox{}, "🥰", true},
        {"only the partner's", Outbox{}, withEmoji("😘", t0), "😘", false},
        {"equal times give mine", withEmoji("🥰", t0), withEmoji("😘", t0), "🥰", true},
        {"partner later", withEmoji("🥰", t0), withEmoji("😘", t0.adding(1)), "😘", false},
        {"mine later", withEmoji("🥰", t0.adding(1)), withEmoji("😘", t0), "🥰", true},
        {"my missing time is the distant past", withEmoji("🥰", std::nullopt), withEmoji("😘", t0), "😘", false},
        {"both missing give mine", withEmoji("🥰", std::nullopt), withEmoji("😘", std::nullopt), "🥰", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto latest = emoji::latest(c.mine, c.partner);
        // Has to be an ASSERT: the body below dereferences c.expected whenever latest has a value,
        // so a mismatch must end the test before that.
        ASSERT_EQ(latest.has_value(), c.expected.has_value());
        if (latest) {
            EXPECT_EQ(latest->emoji.character, *c.expected);
            EXPECT_EQ(latest->mine, c.mine_);
        }
    }
}

// The rows show the order of choice. A set lastSent gives the short "Sent" or "Delivered" form
// even though a latest emoji is passed too; without it the latest emoji gives the longer form with
// its age; with neither, the hint to tap appears.
TEST(EmojiStatusLine, FormsAndColoursOverTime) {
    const SentEmoji sent{QStringLiteral("🌹"), EmojiMode::notch, t0};
    const emoji::Latest mine{sent, true};
    const emoji::Latest theirs{sent, false};
    const emoji::Latest untimed{SentEmoji{QStringLiteral("🌹"), EmojiMode::notch, std::nullopt}, true};
    using P = emoji::Piece;
    const QColor white = Qt::white;
    struct Case {
        const char* name;
        std::optional<QString> lastSent;
        DeliveryStatus status;
        std::optional<emoji::Latest> latest;
        double after; // seconds from t0 to now; the line shows the start of now's minute
        // Order, text and colour of the pieces all count in the comparison.
        QList<P> expected;
        // The emoji a click on the line would send. It is filled only in the row where the
        // partner's emoji is shown, and stays empty for my own emoji and for the hint.
        QString sendBack;
    };
    const Case cases[] = {
        {"sent", "🌹", DeliveryStatus::sent, mine, 5, {P{"Sent 🌹", white}}, {}},
        {"delivered", "🌹", DeliveryStatus::delivered, mine, 5, {P{"Delivered 🌹", Palette::pink()}}, {}},
        {"nothing yet", std::nullopt, DeliveryStatus::none, std::nullopt, 0,
         {P{"Tap one to send", Palette::tertiaryText()}}, {}},
        {"mine at 30 s", std::nullopt, DeliveryStatus::sent, mine, 30,
         {P{"💗", white}, P{"you sent 🌹 just now", Palette::secondaryText()},
          P{"· on its way", Palette::tertiaryText()}},
         {}},
        {"mine at 60 s, still inside the minute it turned", std::nullopt, DeliveryStatus::delivered, mine, 60,
         {P{"💗", white}, P{"you sent 🌹 1m ago", Palette::secondaryText()}, P{"· ben saw it ♡", Palette::blush()}},
         {}},
        {"mine at 90 s", std::nullopt, DeliveryStatus::delivered, mine, 90,
         {P{"💗", white}, P{"you sent 🌹 1m ago", Palette::secondaryText()}, P{"· ben saw it ♡", Palette::blush()}},
         {}},
        {"mine after two hours", std::nullopt, DeliveryStatus::sent, mine, 7230,
         {P{"💗", white}, P{"you sent 🌹 2h ago", Palette::secondaryText()},
          P{"· on its way", Palette::tertiaryText()}},
         {}},
        {"mine without a time", std::nullopt, DeliveryStatus::sent, untimed, 500,
         {P{"💗", white}, P{"you sent 🌹", Palette::secondaryText()}, P{"· on its way", Palette::tertiaryText()}},
         {}},
        {"the partner's after three days", std::nullopt, DeliveryStatus::none, theirs, 3 * 86400 + 5,
         {P{"💌", white}, P{"ben sent you 🌹 3d ago", Palette::secondaryText()},
          P{"· send it back ♡", Palette::blush()}},
         "🌹"},
    };
    // Sent on a minute boundary, so the minute timeline turns exactly at 60 s.
    const Date base{std::floor(t0.seconds / 60) * 60};
    // Taken by value because the send time is rewritten below, while the table itself is const.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the send time from t0 to the minute boundary, 20 s earlier. The untimed row must
        // keep its missing time, since that is what it tests.
        if (c.latest && c.latest->emoji.sentAt)
            c.latest->emoji.sentAt = base;
        const Date now = base.adding(c.after);
        // The line gets the start of now's minute, not now itself. At 90 s that start is base +
        // 60, giving "1m ago"; at 7230 s it is base + 7200, giving "2h ago"; at 30 s it is base,
        // giving "just now".
        const auto line = emoji::statusLine(c.lastSent, c.status, c.latest, QStringLiteral("ben"),
                                            emoji::minuteStart(now));
        EXPECT_EQ(line.pieces, c.expected);
        EXPECT_EQ(line.sendBack, c.sendBack);
    }
    // Sent 20 s into a minute, the line turns at the first minute start 60 s or more after it:
    // still "just now" 99 s later, "1m ago" at 100 s.
    const Date mid = base.adding(20);
    // 99 s after mid is base + 119, whose minute starts at base + 60, only 40 s after the send.
    // One second later the minute starts at base + 120, which is 100 s after it.
    EXPECT_EQ(emoji::timeText(mid, emoji::minuteStart(mid.adding(99))), QStringLiteral("just now"));
    EXPECT_EQ(emoji::timeText(mid, emoji::minuteStart(mid.adding(100))), QStringLiteral("1m ago"));
    // Rounding now down makes this ordinary: an emoji sent 20 s into a minute and shown 5 s later
    // is compared with a minute start 20 s before it was sent. The negative age must still read
    // "just now".
    EXPECT_EQ(emoji::timeText(mid.adding(30), mid), QStringLiteral("just now")); // a time ahead
    EXPECT_EQ(emoji::timeText(std::nullopt, mid), QString());
}

// Each test gets its own couple and a page that already exists before anything is sent, so the
// page has to follow changes in the model rather than only read them when built.
class EmojiPageTest : public ::testing::Test {
protected:
    // Must stay declared before page. Members are destroyed in reverse order, so the page goes
    // first, while the context and ticker it was given still exist.
    SendCouple couple;
    std::unique_ptr<EmojiPage> page{new EmojiPage(couple.context(), nullptr, &couple.ticker)};
};

TEST_F(EmojiPageTest, TheStoredModeTravelsWithTheNextTap) {
    page->send(QStringLiteral("🥰"));
    EXPECT_EQ(couple.me->myOutbox().lastEmoji->mode, EmojiMode::notch);
    // notch applies as the default without being written: neither building the page nor sending
    // stores a mode.
    EXPECT_FALSE(couple.mySide.store.defaults().contains(QStringLiteral("emojiMode")));

    // A click on "Full screen" stores it at once; the emoji already sent keeps its mode.
    SmallSegmented* control = page->modeControl();
    // Qt may put off layout until a widget is shown, and the click position below is taken from
    // the control's geometry.
    page->show();
    QTest::mouseClick(control, Qt::LeftButton, {}, control->optionRect(1).center().toPoint());
    EXPECT_EQ(couple.mySide.store.defaults().string(QStringLiteral("emojiMode")), QStringLiteral("fullScreen"));
    EXPECT_EQ(couple.me->myOutbox().lastEmoji->mode, EmojiMode::notch);

    page->key(QStringLiteral("😘"))->click();
    EXPECT_EQ(couple.me->myOutbox().lastEmoji->character, QStringLiteral("😘"));
    EXPECT_EQ(couple.me->myOutbox().lastEmoji->mode, EmojiMode::fullScreen);
    // Counts both ways of sending, the direct send() call and the click on a key.
    EXPECT_EQ(couple.me->myOutbox().emojisSent, 2);

    // A page built later starts on the stored mode.
    EmojiPage again(couple.context(), nullptr, &couple.ticker);
    // Index 1 is the option clicked above, so the selection comes from the stored string and not
    // from the first page's control.
    EXPECT_EQ(again.modeControl()->selection(), 1);
}

TEST_F(EmojiPageTest, TheHighlightClearsThreeSecondsAfterDeliveryUnlessATapComes) {
    EXPECT_EQ(page->statusLine()->plainText(), QStringLiteral("Tap one to send"));
    page->key(QStringLiteral("🌹"))->click();
    EXPECT_TRUE(page->key(QStringLiteral("🌹"))->isLastSent());
    EXPECT_EQ(page->taps(QStringLiteral("🌹")), 1);
    EXPECT_TRUE(page->burstStart(QStringLiteral("🌹")).has_value());
    EXPECT_EQ(page->statusLine()->plainText(), QStringLiteral("Sent 🌹"));

    couple.roundTrip();
    // The clearing starts on delivery, so the checks after this would mean nothing if the round
    // trip had not delivered.
    ASSERT_EQ(couple.me->emojiStatus(), DeliveryStatus::delivered);
    EXPECT_EQ(page->statusLine()->plainText(), QStringLiteral("Delivered 🌹"));
    EXPECT_EQ(page->statusLine()->line().pieces.front().color, Palette::pink());
    EXPECT_TRUE(page->isClearing());

    // A tap within the 3 s cancels the clearing; the new emoji is on its way again.
    couple.advance(2);
    page->key(QStringLiteral("🥰"))->click();
    EXPECT_FALSE(page->isClearing());
    // Now 7 s have passed since the first delivery, well beyond its 3 s. Had the tap not cancelled
    // that clearing, it would have ended the new emoji's highlight by now.
    couple.advance(5);
    EXPECT_EQ(page->lastSent(), QStringLiteral("🥰"));
    EXPECT_TRUE(page->key(QStringLiteral("🥰"))->isLastSent());
    EXPECT_FALSE(page->key(QStringLiteral("🌹"))->isLastSent());

    // The next delivery starts a new clearing, which ends the highlight after 3 s.
    couple.roundTrip();
    ASSERT_EQ(couple.me->emojiStatus(), DeliveryStatus::delivered);
    // 2.9 s and then 0.2 s more put one check on each side of the 3 s limit, the second at 3.1 s.
    couple.advance(2.9);
    EXPECT_EQ(page->lastSent(), QStringLiteral("🥰"));
    couple.advance(0.2);
    EXPECT_FALSE(page->lastSent().has_value());
    EXPECT_FALSE(page->key(QStringLiteral("🥰"))->isLastSent());
    // Only the highlight has ended. The emoji is still my latest and still delivered, so the line
    // falls back to its longer form, with the pieces joined by spaces.
    EXPECT_EQ(page->statusLine()->plainText(), QStringLiteral("💗 you sent 🥰 just now · ben saw it ♡"));
}

TEST_F(EmojiPageTest, APageGoneMidClearingOrMidBurstLeavesTheEmojiOnItsWay) {
    page->key(QStringLiteral("💋"))->click();
    couple.roundTrip();
    ASSERT_TRUE(page->isClearing());
    page.reset(); // the notch closes while the highlight waits to clear
    // Runs past the 3 s with no page alive, so a clearing that outlived its page would fire here
    // on a destroyed object.
    couple.advance(4);

    page.reset(new EmojiPage(couple.context(), nullptr, &couple.ticker));
    page->key(QStringLiteral("🤗"))->click();
    couple.ticker.tick();
    page.reset(); // and while a burst plays and the upload waits
    couple.advance(4);
    // Ticks the shared ticker after its page has gone in mid-burst; the page must no longer be
    // called from it.
    couple.ticker.tick();
    couple.roundTrip();
    EXPECT_EQ(couple.me->emojiStatus(), DeliveryStatus::delivered);
    // The partner has received both 💋 and 🤗, so sending does not depend on the page that started
    // it staying alive.
    EXPECT_EQ(couple.partner->partnerOutbox().emojisSent, 2);
}

TEST_F(EmojiPageTest, ThePartnersLineSendsTheirEmojiBack) {
    couple.partner->sendEmoji(QStringLiteral("🫶"), EmojiMode::fullScreen);
    couple.advance(4);
    couple.sync(*couple.me);
    EmojiStatusButton* line = page->statusLine();
    EXPECT_EQ(line->plainText(), QStringLiteral("💌 ben sent you 🫶 just now · send it back ♡"));
    // Qt ignores click() on a disabled button, so without this check the failures below would
    // point at the wrong place.
    ASSERT_TRUE(line->isEnabled());

    // Written straight to the defaults while the page is already open, without going through its
    // mode control.
    couple.mySide.store.defaults().setString(QStringLiteral("emojiMode"), QStringLiteral("fullScreen"));
    line->click();
    EXPECT_EQ(couple.me->myOutbox().lastEmoji->character, QStringLiteral("🫶"));
    EXPECT_EQ(couple.me->myOutbox().lastEmoji->mode, EmojiMode::fullScreen);
    // Sending back through the line counts as a tap on that emoji, just like a click on its key.
    EXPECT_EQ(page->taps(QStringLiteral("🫶")), 1);
    EXPECT_EQ(line->plainText(), QStringLiteral("Sent 🫶"));
    EXPECT_FALSE(line->isEnabled()); // my line is no button

    // An emoji outside the palette only counts; no key shows it, so nothing bursts.
    page->send(QStringLiteral("🐙"));
    EXPECT_EQ(page->taps(QStringLiteral("🐙")), 1);
    EXPECT_FALSE(page->burstStart(QStringLiteral("🐙")).has_value());
}

TEST(EmojiBurst, ThreeCopiesRiseFortyPointsOneAfterAnother) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each copy starts 0.07 s after the one before it, so the three start at 0, 0.07 and 0.14
        // s.
        const double d = 0.07 * i;
        // At time 0 no copy is visible yet: the first is only starting to fade in, and the others
        // are still waiting for their delay.
        EXPECT_EQ(burstMotion(i, 0).opacity, 0);
        // Measured from its own start, a copy is fully visible at 0.1 s and still at 0.5 s, and
        // has faded out by 0.9 s.
        EXPECT_NEAR(burstMotion(i, d + 0.1).opacity, 1, 1e-9);
        EXPECT_NEAR(burstMotion(i, d + 0.5).opacity, 1, 1e-9);
        EXPECT_NEAR(burstMotion(i, d + 0.9).opacity, 0, 1e-9);
        // Negative dy is upwards in Qt's coordinates. The copies also fan out sideways, ending at
        // dx -10, 0 and 10.
        EXPECT_NEAR(burstMotion(i, d + 0.9).dy, -40, 1e-9);
        EXPECT_NEAR(burstMotion(i, d + 0.9).dx, -10 + 10 * i, 1e-9);
    }
    // The last copy sets the length: it starts at 0.14 s and takes 0.9 s, which gives 1.04 s.
    EXPECT_NEAR(burstDuration(), 1.04, 1e-9);
}

} // namespace
} // namespace vm::test
