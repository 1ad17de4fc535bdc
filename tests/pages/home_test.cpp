/*
 * Checks the Home page from its data up to its clicks. HomeCards::make turns HomeInputs and a
 * given time into the texts, badge and highlights of the cards, so the table tests feed it
 * hand-built inputs and need no couple or widget. The page tests run a real HomePage on a Couple,
 * whose virtual clock moves the counter and the hints. Where the partner publishes something,
 * syncA follows before side a is read again.
 */
#include "pages/emoji/emoji_page.h"
#include "pages/home/home_model.h"
#include "kit/notch_hint.h"
#include "pages/home/home_page.h"
#include "pages/shared/card_button.h"
#include "pages/mood/mood_page.h"
#include "pages/page_factory.h"
#include "pages/photo/photo_page.h"
#include "pages/support/pages.h"
#include "pages/together/together_page.h"
#include "pages/whispers/whispers_page.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vm::test {
namespace {

using Badge = HomeCards::Badge;

Message whisper(const QString& text, Date at) { return {QUuid::createUuid(), text, BannerMode::three, at}; }

// Reads one couple twice: first with nothing from the partner, then with a whisper, a mood and a
// start date, so the fallback texts are seen beside the filled ones.
TEST(HomeCards, FromTheCoupleState) {
    Couple c;
    c.clock.setNow(local("2026-03-20 15:00"));
    const Date now = c.clock.now();
    const HomeCards empty = HomeCards::make(HomeInputs::from(*c.stateA), now);
    EXPECT_FALSE(empty.hasPhoto);
    EXPECT_EQ(empty.photoText, "No photo from ben yet");
    EXPECT_EQ(empty.photoHint, "Send ben a photo back ♡");
    EXPECT_FALSE(empty.whisperHeader);
    EXPECT_EQ(empty.whisperText, "No whispers from ben yet ♡");
    EXPECT_EQ(empty.counter, "\u2026");
    EXPECT_FALSE(empty.counterHighlighted);
    EXPECT_EQ(empty.badge, Badge::heart);
    EXPECT_EQ(empty.moodStatus, "not set");
    EXPECT_FALSE(empty.moodStatusBright);
    EXPECT_EQ(empty.moodTitle, "THEIR MOOD");

    Outbox partner;
    // Sent 300 seconds before now, which gives the "5m ago" in the header. The text heart U+2665
    // has to come out as the emoji heart in whisperText.
    partner.message = whisper(QStringLiteral("miss you \u2665"), now.adding(-300));
    partner.mood = QStringLiteral("🍕");
    c.publishB(partner);
    syncA(c);
    c.stateA->setTogetherSince(local("2026-03-19 12:00"));
    const HomeCards full = HomeCards::make(HomeInputs::from(*c.stateA), now);
    EXPECT_EQ(full.whisperHeader, "ben · 5m ago");
    EXPECT_EQ(full.whisperText, "miss you ❤️");
    // Counted from midnight of 19 March, not from the stored noon: 24 + 15 = 39 hours, or 140,400
    // seconds.
    EXPECT_EQ(full.counter, "140,400");
    EXPECT_TRUE(full.counterHighlighted);
    EXPECT_EQ(full.badge, Badge::emoji);
    EXPECT_EQ(full.moodEmoji, "🍕");
    EXPECT_EQ(full.moodStatus, "hungry");
    EXPECT_TRUE(full.moodStatusBright);
    EXPECT_EQ(full.counterTitle, "seconds of us, and counting");
    EXPECT_EQ(full.whisperHint, "Read your whispers and whisper back ♡");
    EXPECT_EQ(full.counterHint, "Every second counts ♡ Click for more");
    EXPECT_EQ(full.moodHint, "Share your mood too ♡");
}

// The caption needs the picture itself, not just the partner's record of it: a record 30 seconds
// old without a picture still reads "No photo from ben yet". With both, the age keeps its largest
// unit alone, so 3 * 86400 + 5 seconds reads 3d.
TEST(HomeCards, PhotoCaption) {
    const Date now = local("2026-03-20 15:00");
    struct Case {
        bool photo;
        std::optional<double> sentAgo; // the partner's photo record
        QString text;
    } cases[] = {
        {false, std::nullopt, "No photo from ben yet"},
        {false, 30, "No photo from ben yet"},
        {true, std::nullopt, "from ben"}, // a kept photo before the first fetch
        {true, 30, "from ben · now"},
        {true, 7200, "from ben · 2h"},
        {true, 3 * 86400 + 5, "from ben · 3d"},
    };
    for (const Case& k : cases) {
        // The name goes in as "Ben" and must come out in lower case in the caption.
        HomeInputs in{QStringLiteral("Ben"), {}, k.photo, std::nullopt};
        if (k.sentAgo)
            in.partner.photo = SentPhoto{QUuid::createUuid(), now.adding(-*k.sentAgo)};
        EXPECT_EQ(HomeCards::make(in, now).photoText, k.text);
    }
}

// Being away wins over the mood, but only while the away time lies after now: 17:30 gives the
// moon, while 15:00, equal to now, is already over. An emoji without a known word still gets the
// emoji badge and a bright status, though the text stays "not set".
TEST(HomeCards, MoodAndAway) {
    const Date now = local("2026-03-20 15:00");
    struct Case {
        std::optional<QString> mood;
        std::optional<Date> awayUntil;
        Badge badge;
        QString status;
        bool bright;
    } cases[] = {
        {std::nullopt, std::nullopt, Badge::heart, "not set", false},
        {QStringLiteral("🥰"), std::nullopt, Badge::emoji, "in love", true},
        {QStringLiteral("🦄"), std::nullopt, Badge::emoji, "not set", true},
        {QStringLiteral("🥰"), local("2026-03-20 17:30"), Badge::moon, "away till 5:30 PM", true},
        {std::nullopt, Date::distantFuture(), Badge::moon, "away", true},
        // Once the away time has passed the mood is back, without any sync.
        {QStringLiteral("😴"), local("2026-03-20 14:59"), Badge::emoji, "sleepy", true},
        {std::nullopt, local("2026-03-20 15:00"), Badge::heart, "not set", false},
    };
    for (const Case& k : cases) {
        HomeInputs in{QStringLiteral("Ben"), {}, false, std::nullopt};
        in.partner.mood = k.mood;
        in.partner.awayUntil = k.awayUntil;
        const HomeCards cards = HomeCards::make(in, now);
        SCOPED_TRACE(k.status.toStdString());
        EXPECT_EQ(cards.badge, k.badge);
        EXPECT_EQ(cards.moodStatus, k.status);
        EXPECT_EQ(cards.moodStatusBright, k.bright);
    }
}

// Whole seconds from local midnight of the start day to now. A start at 14:00 today gives 15
// hours, 54,000; 20 March a year earlier gives 365 days and 15 hours, 31,536,000 + 54,000 =
// 31,590,000. A day still ahead is held at 0 instead of going negative.
TEST(HomeCards, Counter) {
    const Date now = local("2026-03-20 15:00");
    struct Case {
        std::optional<Date> since;
        QString counter;
    } cases[] = {
        {std::nullopt, "\u2026"},
        {local("2026-03-20 14:00"), "54,000"},
        {local("2026-03-21 09:00"), "0"}, // a date still ahead
        {local("2025-03-20 23:59"), "31,590,000"},
    };
    for (const Case& k : cases) {
        const HomeCards cards = HomeCards::make({QStringLiteral("Ben"), {}, false, k.since}, now);
        EXPECT_EQ(cards.counter, k.counter);
        // Having a date decides the highlight, not the number shown, so the future date with its
        // "0" is highlighted too.
        EXPECT_EQ(cards.counterHighlighted, k.since.has_value());
    }
}

TEST(HomePageView, CardsOpenTheirPagesAndCountWithTheTimeline) {
    Couple c;
    c.clock.setNow(local("2026-03-20 15:00"));
    c.stateA->setTogetherSince(local("2026-03-20 10:00"));
    QList<NotchTab> went;
    // Records the tabs the cards ask for instead of switching pages. The lambda holds went by
    // reference, so went is declared before the page and outlives it.
    PageContext context{c.stateA.get(), [&](NotchTab tab) { went.append(tab); }, {}, nullptr};
    HomePage page(context);
    EXPECT_EQ(page.cards().counter, "54,000");
    // Nothing is called on the page here: it has to renew its own cards as virtual time passes.
    c.advance(3);
    EXPECT_EQ(page.cards().counter, "54,003");

    // The order matters for the list compared next: the whisper card opens note and the counter
    // card opens stats.
    for (CardButton* card : {page.photoCard(), page.whisperCard(), page.counterCard(), page.moodCard()})
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_EQ(went, QList<NotchTab>({NotchTab::photo, NotchTab::note, NotchTab::stats, NotchTab::mood}));
    // The rounded corner is outside the card.
    QTest::mouseClick(page.moodCard(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(went.size(), 4);

    // The page is already open, so this checks that a fetched mood reaches it without building it
    // again.
    Outbox partner;
    partner.mood = QStringLiteral("😊");
    c.publishB(partner);
    syncA(c);
    EXPECT_EQ(page.cards().moodStatus, "happy");
}

TEST(HomePageView, RestingOnACardShowsItsHint) {
    Couple c;
    HomePage page(PageContext{c.stateA.get(), {}, {}, nullptr});
    struct Case {
        CardButton* card;
        QString text;
        bool below, leading;
    } cases[] = {
        {page.photoCard(), "Send ben a photo back ♡", false, true},
        {page.whisperCard(), "Read your whispers and whisper back ♡", true, false},
        {page.counterCard(), "Every second counts ♡ Click for more", false, false},
        {page.moodCard(), "Share your mood too ♡", false, false},
    };
    for (const Case& k : cases) {
        auto* hint = k.card->findChild<NotchHint*>();
        ASSERT_TRUE(hint);
        // Enter and Leave are sent by hand, so no real pointer is needed, and sendEvent delivers
        // them before it returns.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(k.card, &enter);
        // Half a second is too short and 0.55 seconds is enough, which pins the delay between the
        // two.
        c.advance(0.5);
        EXPECT_FALSE(hint->hint());
        c.advance(0.05);
        ASSERT_TRUE(hint->hint());
        EXPECT_EQ(hint->hint()->text, k.text);
        EXPECT_EQ(hint->hint()->below, k.below);
        EXPECT_EQ(hint->hint()->leading, k.leading);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(k.card, &leave);
        // Leaving hides the hint at once, with no time passed in between.
        EXPECT_FALSE(hint->hint());
    }
}

// qobject_cast gives null for a page of another class as well as for no page, so each line checks
// the class really built.
TEST(PageFactory, BuildsTheShowingPages) {
    Couple c;
    PageContext context{c.stateA.get(), {}, {}, nullptr};
    QWidget parent;
    EXPECT_TRUE(qobject_cast<HomePage*>(makePage(NotchTab::home, context, &parent)));
    EXPECT_TRUE(qobject_cast<TogetherPage*>(makePage(NotchTab::stats, context, &parent)));
    EXPECT_TRUE(qobject_cast<MoodPage*>(makePage(NotchTab::mood, context, &parent)));
    EXPECT_TRUE(qobject_cast<WhispersPage*>(makePage(NotchTab::note, context, &parent)));
    EXPECT_TRUE(qobject_cast<EmojiPage*>(makePage(NotchTab::emoji, context, &parent)));
    EXPECT_TRUE(qobject_cast<PhotoPage*>(makePage(NotchTab::photo, context, &parent)));
    // The pet tab gets no page here, so a caller of makePage has to expect null.
    EXPECT_EQ(makePage(NotchTab::pet, context, &parent), nullptr);
}

} // namespace
} // namespace vm::test
