/*
 * Checks the mood grid as plain functions first, then through a real MoodPage. The functions take
 * the current mood and return cells, texts or the mood after a click; the page test clicks its
 * cells and follows the result into the couple state, the store and the log.
 */
#include "pages/mood/mood_model.h"
#include "pages/mood/mood_page.h"
#include "pages/support/pages.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vm::test {
namespace {

// Collects the emoji of the chosen cells, in grid order, so one comparison shows both which cell
// is marked and that no other is.
QStringList chosen(const QList<MoodCell>& cells) {
    QStringList out;
    for (const MoodCell& c : cells)
        if (c.chosen)
            out << c.emoji;
    return out;
}

TEST(MoodGrid, CellsAndClicks) {
    const auto none = mood::cells(std::nullopt);
    ASSERT_EQ(none.size(), 21);
    EXPECT_EQ(none.first().emoji, "🥰");
    EXPECT_EQ(none.first().word, "In love");
    EXPECT_EQ(none.last().emoji, "😡");
    EXPECT_TRUE(chosen(none).isEmpty());
    EXPECT_EQ(chosen(mood::cells(QStringLiteral("🎧"))), QStringList{"🎧"});
    // A mood that is not in the grid marks no cell.
    EXPECT_TRUE(chosen(mood::cells(QStringLiteral("🦄"))).isEmpty());

    struct Case {
        std::optional<QString> mine;
        QString cell;
        std::optional<QString> after;
    } cases[] = {
        {std::nullopt, "🥰", QStringLiteral("🥰")},
        {QStringLiteral("🥰"), "🥰", std::nullopt},
        {QStringLiteral("🥰"), "😴", QStringLiteral("😴")},
        {QStringLiteral("🦄"), "😴", QStringLiteral("😴")},
    };
    // Clicking the cell of the current mood clears it; clicking another replaces it, even when the
    // current mood has no cell of its own.
    for (const Case& k : cases)
        EXPECT_EQ(mood::afterClick(k.mine, k.cell), k.after);
}

TEST(MoodGrid, Header) {
    EXPECT_EQ(mood::title(), "Your mood");
    EXPECT_EQ(mood::hint(QStringLiteral("BEN")), "Shows next to your photo on ben's notch ♡");
    EXPECT_EQ(mood::partnerTitle(QStringLiteral("Ben")), "ben's mood");
    EXPECT_EQ(mood::partnerMood(QStringLiteral("😴")), "😴 sleepy");
    EXPECT_EQ(mood::partnerMood(QStringLiteral("☕️")), "☕️ on a break");
    // An emoji without a known word keeps the separating space and nothing after it.
    EXPECT_EQ(mood::partnerMood(QStringLiteral("🦄")), "🦄 ");
    EXPECT_EQ(mood::partnerMood(std::nullopt), std::nullopt);
    EXPECT_EQ(mood::notSetYet(), "Not set yet");
}

TEST(MoodPageView, ChoosingAndClearingWriteThroughTheCoupleState) {
    Couple c;
    MoodPage page(PageContext{c.stateA.get(), {}, {}, nullptr});
    ASSERT_EQ(page.cells().size(), 21);
    auto click = [&](int i) { QTest::mouseClick(page.cells()[i], Qt::LeftButton); };

    click(0);
    EXPECT_EQ(c.stateA->myOutbox().mood, "🥰");
    EXPECT_EQ(c.a.store.load<Outbox>(QStringLiteral("myOutbox"))->mood, "🥰");
    EXPECT_TRUE(c.a.logged("tap: mood 🥰"));
    // Cell 13, counted from 0, is 😴; clicking it a second time clears the mood.
    click(13);
    EXPECT_EQ(c.stateA->myOutbox().mood, "😴"); // replaced in one step
    click(13);
    EXPECT_FALSE(c.stateA->myOutbox().mood);
    EXPECT_TRUE(c.a.logged("tap: mood cleared"));
    // Setting, replacing and clearing are logged once each.
    EXPECT_EQ(c.a.countLogged("tap: mood"), 3);
}

} // namespace
} // namespace vm::test
