// The Whispers page: the status text (rules, counter, delivery), Return sending and locking for
// 2 s, the field's focus as the notch's editing flag, and the thread shown as plain text.

#include "model/constants.h"
#include "pages/support/send_couple.h"
#include "pages/whispers/whisper_model.h"
#include "pages/whispers/whispers_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace vm::test {
namespace {

TEST(WhisperStatusText, RulesCounterAndDeliveryInTheirColours) {
    const QColor pink = Palette::pink(), faint = Palette::tertiaryText();
    struct Case {
        const char* name;
        QString draft;
        // `locked` stands for the pause after a send, `shows` for whether the page has a delivery
        // label to show at all. The label appears only if `shows` is set and the draft is locked
        // or empty; otherwise the draft's own text wins.
        bool locked, shows;
        DeliveryStatus status;
        whispers::StatusText expected;
        // A draft that breaks a rule lights the border even without focus; a blank one does not,
        // although it cannot be sent.
        bool border; // without focus
    };
    // Words are counted between blanks, so "  hi  " is one. The 61-character draft is also a
    // single overlong word, which pins the order of the rules: the total length is reported before
    // the word length.
    const Case cases[] = {
        {"empty draft", "", false, false, DeliveryStatus::none, {"Up to 10 words", faint}, false},
        {"blanks only", "   ", false, false, DeliveryStatus::none, {"Up to 10 words", faint}, false},
        {"one word", "  hi  ", false, false, DeliveryStatus::none, {"1 of 10 words", faint}, false},
        {"ten words", "a b c d e f g h i j", false, false, DeliveryStatus::none, {"10 of 10 words", faint}, false},
        {"eleven words", "a b c d e f g h i j k", false, false, DeliveryStatus::none, {"10 words max ♡", pink}, true},
        {"61 characters", QString(61, QLatin1Char('a')), false, false, DeliveryStatus::none,
         {"A little shorter ♡", pink}, true},
        {"a 16-letter word", "abcdefghijklmnop", false, false, DeliveryStatus::none,
         {"One word is too long ♡", pink}, true},
        {"typing hides the label", "hey", false, true, DeliveryStatus::delivered, {"1 of 10 words", faint}, false},
        {"locked shows sending", "hey you", true, true, DeliveryStatus::sending,
         {"Sending…", Palette::secondaryText()}, false},
        {"empty after a send: sent", "", false, true, DeliveryStatus::sent, {"Sent ♡", Qt::white}, false},
        {"empty after a send: delivered", "", false, true, DeliveryStatus::delivered, {"Delivered ♡", pink}, false},
        {"a fresh page shows no label", "", false, false, DeliveryStatus::delivered, {"Up to 10 words", faint},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(whispers::statusText(c.draft, c.locked, c.shows, c.status), c.expected);
        EXPECT_EQ(whispers::borderHighlighted(false, c.draft), c.border);
        // With focus the border is lit for each of these drafts, blank and broken ones included.
        EXPECT_TRUE(whispers::borderHighlighted(true, c.draft));
    }
    // The first argument is the lock: it stops even a good draft, and without it a blank draft is
    // still refused.
    EXPECT_TRUE(whispers::sendReady(false, QStringLiteral("hey")));
    EXPECT_FALSE(whispers::sendReady(true, QStringLiteral("hey")));
    EXPECT_FALSE(whispers::sendReady(false, QStringLiteral("  ")));
}

class WhispersPageTest : public ::testing::Test {
protected:
    // A widget has keyboard focus only in the active window, so without this wait the focus and
    // editing checks would depend on timing. The ASSERT ends the test here if the window never
    // becomes active.
    void SetUp() override {
        page->show();
        QApplication::setActiveWindow(page.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }
    // Focuses the field first, which also raises the editing flag, and adds to what the field
    // already holds.
    void type(const QString& text) {
        page->field()->setFocus();
        // Key by key where the test keyboard has the key; other characters as typed text.
        for (QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(page->field(), c.toLatin1());
            else
                page->field()->insert(QString(c));
        }
    }

    // Capitals and markup in the name let the tests see that it is shown in lower case and as
    // plain characters.
    SendCouple couple{QStringLiteral("Ben <b>B</b>")};
    // Declared after `couple` so that it is destroyed first: the page uses the couple's context
    // and ticker.
    std::unique_ptr<WhispersPage> page{new WhispersPage(couple.context(), nullptr, &couple.ticker)};
};

// Two spans overlap here: the upload, made to take 1 s, and the lock of 2 s. The label therefore
// passes from sending to sent while the field is still locked, and reaches delivered only after
// the partner's receipt is fetched.
TEST_F(WhispersPageTest, ReturnSendsLocksForTwoSecondsAndFollowsDelivery) {
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("noWhispers"))->isVisible());
    // Without the delay the upload could be over before "Sending…" is checked.
    couple.mySide.mailbox.setDelay(MemoryMailbox::Op::putOutbox, 1);
    type(QStringLiteral("see you tonight ♡"));
    EXPECT_TRUE(couple.editing);
    EXPECT_EQ(page->statusText(), QStringLiteral("4 of 10 words")); // the heart is a word
    EXPECT_TRUE(page->sendButton()->isEnabled());

    QTest::keyClick(page->field(), Qt::Key_Return);
    ASSERT_TRUE(couple.me->myOutbox().message.has_value());
    // The outgoing text carries the emoji heart in place of the typed ♡, while the field goes on
    // showing what was typed.
    EXPECT_EQ(couple.me->myOutbox().message->text, QStringLiteral("see you tonight ❤️"));
    EXPECT_EQ(couple.me->myOutbox().message->mode, BannerMode::three);
    // Locked: the sent text stays, dimmed and disabled; focus and the editing flag are gone.
    EXPECT_TRUE(page->isLocked());
    EXPECT_FALSE(page->field()->isEnabled());
    EXPECT_EQ(page->field()->text(), QStringLiteral("see you tonight ♡"));
    EXPECT_FALSE(page->field()->hasFocus());
    EXPECT_FALSE(couple.editing);
    EXPECT_FALSE(page->sendButton()->isEnabled());
    EXPECT_EQ(page->statusText(), QStringLiteral("Sending…"));
    // A second Return while locked sends nothing; the mode still flips for the next one.
    const QUuid first = couple.me->myOutbox().message->id;
    // Called directly, because the disabled field takes no Return key. The id is compared since a
    // second send would put a new message in the outbox.
    page->send();
    EXPECT_EQ(couple.me->myOutbox().message->id, first);
    page->modeButton()->click();
    EXPECT_EQ(page->mode(), BannerMode::untilOpened);
    EXPECT_EQ(page->modeSentence(), QStringLiteral("Scrolls on ben <b>b</b>'s notch until they open it"));

    // 1.9 s lies between the end of the upload at 1 s and the end of the lock at 2 s; the next 0.1
    // s reaches the unlock exactly.
    couple.advance(1.9);
    EXPECT_TRUE(page->isLocked());
    EXPECT_EQ(page->statusText(), QStringLiteral("Sent ♡")); // the upload took 1 s
    couple.advance(0.1);
    EXPECT_FALSE(page->isLocked());
    EXPECT_TRUE(page->field()->isEnabled());
    EXPECT_TRUE(page->field()->text().isEmpty());

    // An upload alone gives only "Sent": the partner has to fetch the whisper and answer, and this
    // side has to fetch that answer.
    couple.roundTrip();
    EXPECT_EQ(page->statusText(), QStringLiteral("Delivered ♡"));
    EXPECT_EQ(page->statusColor(), Palette::pink());
    // The thread shows the whisper as mine; typing hides the label again.
    ASSERT_EQ(page->thread()->lines().size(), 1);
    EXPECT_TRUE(page->thread()->lines().front().isMine);
    EXPECT_TRUE(page->thread()->isVisible());
    type(QStringLiteral("x"));
    EXPECT_EQ(page->statusText(), QStringLiteral("1 of 10 words"));
}

TEST_F(WhispersPageTest, DraftsThatBreakTheRulesCannotBeSent) {
    // The field accepts the eleventh word instead of cutting it off; the rule acts on the status,
    // the button and Return.
    type(QStringLiteral("one two three four five six seven eight nine ten eleven"));
    EXPECT_EQ(page->statusText(), QStringLiteral("10 words max ♡"));
    EXPECT_EQ(page->statusColor(), Palette::pink());
    EXPECT_FALSE(page->sendButton()->isEnabled());
    QTest::keyClick(page->field(), Qt::Key_Return);
    EXPECT_FALSE(couple.me->myOutbox().message.has_value());
    EXPECT_FALSE(page->isLocked());
    // A refused Return leaves the field focused and unlocked, so the draft can be corrected
    // straight away.
    EXPECT_TRUE(page->field()->hasFocus());

    // Blanks are refused too, but without a complaint: the status goes back to the plain hint.
    page->field()->setText(QStringLiteral("   "));
    QTest::keyClick(page->field(), Qt::Key_Return);
    EXPECT_FALSE(couple.me->myOutbox().message.has_value());
    EXPECT_EQ(page->statusText(), QStringLiteral("Up to 10 words"));
}

TEST_F(WhispersPageTest, LeavingThePageDropsTheFocusAndTheEditingFlag) {
    type(QStringLiteral("hello"));
    ASSERT_TRUE(couple.editing);
    page->setShownTab(false);
    EXPECT_FALSE(page->field()->hasFocus());
    EXPECT_FALSE(couple.editing);
    EXPECT_EQ(page->field()->text(), QStringLiteral("hello")); // the draft stays

    // Back on screen, a click into the field raises the flag again.
    page->setShownTab(true);
    // Focus set from code does not select the text, as tabbing into a line edit would, so the key
    // is added to the kept draft instead of replacing it.
    type(QStringLiteral("!"));
    EXPECT_TRUE(couple.editing);
    EXPECT_EQ(page->field()->text(), QStringLiteral("hello!"));
}

TEST_F(WhispersPageTest, APageGoneWhileLockedLeavesTheWhisperOnItsWay) {
    couple.mySide.mailbox.setDelay(MemoryMailbox::Op::putOutbox, 1);
    type(QStringLiteral("night night"));
    QTest::keyClick(page->field(), Qt::Key_Return);
    ASSERT_TRUE(page->isLocked());
    // The send has to belong to the couple state, not to the page, for the upload to finish from
    // here.
    page.reset(); // the notch closes mid-lock and mid-upload
    // 3 s runs past both the 1 s upload and the 2 s lock, so the moment of unlocking also passes
    // with the page gone.
    couple.advance(3);
    couple.roundTrip();
    // Asked of the state, as there is no page left to show a label.
    EXPECT_EQ(couple.me->noteStatus(), DeliveryStatus::delivered);
    ASSERT_TRUE(couple.partner->partnerOutbox().message.has_value());
    EXPECT_EQ(couple.partner->partnerOutbox().message->text, QStringLiteral("night night"));
}

TEST_F(WhispersPageTest, ThePartnersWhispersShowAsTheyWereTypedOldestFirst) {
    // Tags and `&amp;` must come through character for character; only the heart is changed, to
    // its emoji form.
    couple.partner->sendNote(QStringLiteral("<i>miss</i> you &amp; ♥"), BannerMode::three);
    // The gap gives the two whispers different times, so oldest first has one right answer.
    couple.advance(1);
    couple.me->sendNote(QStringLiteral("me too"), BannerMode::three);
    couple.advance(4);
    couple.sync(*couple.me);
    const auto lines = page->thread()->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[0].isMine);
    EXPECT_EQ(lines[0].message.text, QStringLiteral("<i>miss</i> you &amp; ❤️"));
    EXPECT_TRUE(lines[1].isMine);
    // The partner's bubble hugs the left edge, mine the right.
    EXPECT_EQ(page->thread()->bubbleRect(0).left(), 0);
    EXPECT_EQ(page->thread()->bubbleRect(1).right(), page->thread()->width());
    // The title names the partner as typed, in lower case and never as markup.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("noWhispers"))->textFormat(), Qt::PlainText);
}

TEST_F(WhispersPageTest, AReaderHearsEachRowWhoWroteItAndWhatInOrderAndTheStatusAsItShows) {
    couple.partner->sendNote(QStringLiteral("<i>miss</i> you"), BannerMode::three);
    couple.advance(1);
    couple.me->sendNote(QStringLiteral("me too"), BannerMode::three);
    couple.advance(4);
    couple.sync(*couple.me);
    QAccessibleInterface* thread = QAccessible::queryAccessibleInterface(page->thread());
    EXPECT_EQ(thread->role(), QAccessible::List);
    ASSERT_EQ(thread->childCount(), 2);
    QStringList rows;
    for (int i = 0; i < thread->childCount(); ++i) {
        EXPECT_EQ(thread->child(i)->role(), QAccessible::ListItem);
        // Rows are there to be read, so a screen reader must not be offered an action on them.
        EXPECT_FALSE(thread->child(i)->actionInterface());
        rows << thread->child(i)->text(QAccessible::Name);
    }
    // Plain text: the partner's name and whisper as typed, markup and all.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("ben <b>b</b>: <i>miss</i> you, "))) << rows[0].toStdString();
    // Only the start is compared, because more text follows the whisper in each row's name.
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("you: me too, "))) << rows[1].toStdString();

    // The status line: the mode's sentence, then the status, each a text that reads as shown.
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(page->findChild<QWidget*>("whisperStatus"));
    ASSERT_EQ(status->childCount(), 2);
    EXPECT_EQ(status->child(0)->text(QAccessible::Name), page->modeSentence());
    type(QStringLiteral("hi there"));
    // `status` was fetched before the typing, so the same interface has to answer with the current
    // text and not with a copy from when it was made.
    EXPECT_EQ(status->child(1)->text(QAccessible::Name), QStringLiteral("2 of 10 words"));
    // Readers may ask by name or through the text interface, and both must give the same words; 0
    // to -1 asks for the whole text.
    EXPECT_EQ(status->child(1)->textInterface()->text(0, -1), QStringLiteral("2 of 10 words"));
    // The field is named by its prompt.
    EXPECT_EQ(page->field()->accessibleName(), page->field()->placeholderText());
}

} // namespace
} // namespace vm::test
