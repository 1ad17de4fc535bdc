/*
 * Drives the onboarding view and window through their model and through synthetic clicks and keys,
 * then checks what the screen, footer, error line and story column show. Model calls start work,
 * settle() runs what is due now and clock.advance() lets virtual time pass. An animation frame
 * needs the clock moved first and then a tick, and a paint may still wait for the event loop.
 * Machines built on the same cloud can invite and join each other. Widgets are looked up by object
 * name, so renaming one in the view breaks these tests.
 */
#include "onboarding/view/onboarding_view.h"

#include "model/calendar.h"
#include "model/constants.h"
#include "kit/control_colors.h"
#include "kit/tickers.h"
#include "onboarding/controls/buttons.h"
#include "onboarding/controls/code_field.h"
#include "onboarding/controls/indicators.h"
#include "onboarding/controls/screen.h"
#include "onboarding/model/onboarding_model.h"
#include "onboarding/story/onboarding_story.h"
#include "platform/notifications.h"
#include "store/diagnostics.h"
#include "support/paint_spy.h"
#include "testing/onboarding/onboarding_side.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace vm {
namespace {

// One machine in onboarding with its window content, on a shared in-memory cloud and one
// virtual clock; frames are delivered by hand.
struct Machine : test::OnboardingMachine {
    // Without a cloud argument the base class gets a null pointer; a second machine is handed the
    // first one's mailbox.cloud() so that both see the same invites.
    Machine(VirtualClock& clock, std::shared_ptr<MemoryCloud> cloud = {})
        : OnboardingMachine(clock, std::move(cloud)) {
        // The view uses the base class's model and ticker, so it is made once the base exists. As
        // a member of the derived class it is also destroyed before them.
        view = std::make_unique<OnboardingView>(*model, clock, &ticker);
    }

    // Runs work due at the present instant without moving the clock, so an operation given a 5 s
    // delay is still pending afterwards.
    void settle() { clock.runDue(); }
    Screen* screen() const { return view->screen(); }
    template <typename T = QWidget>
    T* find(const char* name) const {
        // Gives null when no descendant has both this name and the type T. Look up a step's own
        // fields after go() has brought that step, since its screen is what holds them.
        return view->findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<OnboardingView> view;
};

using Step = OnboardingModel::Step;

// Brings a fresh machine into a state; the joiner's states need a second machine that invites.
struct State {
    const char* what;
    std::function<void(Machine& me, Machine& other)> setUp;
    QString title;
    // Unset means the screen has no message at all, as opposed to an empty one.
    std::optional<QString> message;
    // Unset means the step has no primary button: the test then expects the button hidden and
    // leaves its text and enabling unchecked.
    std::optional<QString> primary;
    bool canContinue;
    bool back;
};

// Once settled, the invite has reached the cloud and inviteCode() holds a value, which callers
// dereference.
void toInvite(Machine& m) {
    m.model->setName(QStringLiteral("Ada"));
    m.model->go(Step::invite);
    m.settle();
}

// The inviter must go first, because its finished code is what the joiner types. Both machines
// must share one cloud, or the lookup finds nothing.
void toFoundInvite(Machine& me, Machine& other) {
    toInvite(other);
    me.model->startJoining();
    me.settle();
    me.model->setName(QStringLiteral("Bo"));
    me.model->go(Step::join);
    me.model->setTypedCode(*other.model->inviteCode());
    me.model->lookUpCode();
    me.settle();
}

TEST(OnboardingScreens, EveryStepShowsItsTextsFooterLabelEnablingAndBack) {
    const QString waitingMessage;
    const State states[] = {
        {"welcome", [](Machine&, Machine&) {}, "Welcome to Velmarin",
         "A little love note that lives in the top of your screen.", "Get Started", true, false},
        {"welcome, checking the account",
         [](Machine& m, Machine&) {
             // The clock is not advanced in this state, so the delayed check stays unanswered and
             // the button keeps its label but is disabled.
             m.mailbox.setDelay(MemoryMailbox::Op::isAccountAvailable, 5);
             m.model->checkICloud();
         },
         "Welcome to Velmarin", "A little love note that lives in the top of your screen.", "Get Started", false,
         false},
        {"icloud",
         [](Machine& m, Machine&) {
             m.mailbox.setAccountAvailable(false);
             m.model->checkICloud();
             m.settle();
         },
         "Can't reach Velmarin's cloud",
         "Velmarin tried " + cloudURL().toString() +
             ". Start the service there, or check the address and your connection, then try again.",
         "Try Again", true, true},
        {"name, empty", [](Machine& m, Machine&) { m.model->go(Step::name); }, "What should your love call you?",
         "Shown next to your hearts and notes.", "Continue", false, true},
        {"name, only blanks",
         [](Machine& m, Machine&) {
             m.model->go(Step::name);
             m.model->setName(QStringLiteral(" \n\t "));
         },
         "What should your love call you?", "Shown next to your hearts and notes.", "Continue", false, true},
        {"name, a letter among blanks",
         [](Machine& m, Machine&) {
             m.model->go(Step::name);
             m.model->setName(QStringLiteral("  a "));
         },
         "What should your love call you?", "Shown next to your hearts and notes.", "Continue", true, true},
        {"notifications, not asked yet",
         [](Machine& m, Machine&) {
             m.model->go(Step::notifications);
             m.settle();
         },
         "Let love arrive instantly",
         "Velmarin shows a notification only when your love asks to join. Hearts and whispers arrive quietly in "
         "your notch, within a second.",
         "Allow Notifications", true, true},
        {"notifications, refused",
         [](Machine& m, Machine&) {
             m.notifications.setAuthorization(Notifications::Authorization::denied);
             m.model->go(Step::notifications);
             m.settle();
         },
         "Let love arrive instantly",
         "Notifications are off for Velmarin. Choose Ask Again and allow them; this screen moves on by itself.",
         "Ask Again", true, true},
        {"invite, making the code",
         [](Machine& m, Machine&) {
             // The code is still being made after settle(), as no virtual time passes. The texts
             // are already those of the finished step.
             m.mailbox.setDelay(MemoryMailbox::Op::putInvite, 5);
             m.model->go(Step::invite);
             m.settle();
         },
         "Invite your love", "Share this code. It's just for the two of you, and works for 24 hours.", std::nullopt,
         true, true},
        {"invite, a join request",
         [](Machine& m, Machine& other) {
             // Here the roles are swapped: the machine under test invites and the other one asks
             // to join. The joiner's name carries markup on purpose, so that the title check below
             // can show that it is not rendered.
             toInvite(m);
             other.model->setName(QStringLiteral("Bo <b>B</b>"));
             other.model->go(Step::join);
             other.model->setTypedCode(*m.model->inviteCode());
             other.model->lookUpCode();
             other.settle();
             other.model->joinAndWait();
             // Both machines run on this one clock, so advancing it gives the request time to
             // reach the inviter.
             m.clock.advance(4);
         },
         "Bo <b>B</b> wants to join", "Is this your love? Only say yes if it's them.", std::nullopt, true, true},
        {"join, nothing typed", [](Machine& m, Machine&) { m.model->go(Step::join); }, "Enter your code",
         "The 6 letters from your love's invite.", "Continue", false, true},
        {"join, blanks typed",
         [](Machine& m, Machine&) {
             // Blanks are enough to enable Continue here, unlike on the name step, where a name of
             // blanks leaves it disabled.
             m.model->go(Step::join);
             m.model->setTypedCode(QStringLiteral("   "));
         },
         "Enter your code", "The 6 letters from your love's invite.", "Continue", true, true},
        {"join, invite found", toFoundInvite, "Ada invited you", "Is that right? Only continue if it's your love.",
         "Yes, Ask to Join", true, true},
        {"join, waiting for yes",
         [](Machine& m, Machine& other) {
             toFoundInvite(m, other);
             // From here the joiner can only wait: the footer has no primary button and no way
             // back.
             m.model->joinAndWait();
             m.clock.advance(1);
         },
         "Ada invited you", std::nullopt, std::nullopt, false, false},
        {"date", [](Machine& m, Machine&) { m.model->go(Step::date); }, "When did you get together?", std::nullopt,
         "Continue", true, false},
        {"login", [](Machine& m, Machine&) { m.model->go(Step::login); }, "Keep your love close",
         "Your notch will be there every time you log in.", "Continue", true, false},
        {"done", [](Machine& m, Machine&) { m.model->go(Step::done); }, "You're all set ♡",
         "Hover the notch anytime to send your love a little love.", "Done", true, true},
    };
    // Each state gets its own clock, cloud and pair of machines, so no row depends on what an
    // earlier one did.
    for (const State& s : states) {
        SCOPED_TRACE(s.what);
        VirtualClock clock;
        Machine me(clock);
        Machine other(clock, me.mailbox.cloud());
        s.setUp(me, other);
        ASSERT_TRUE(me.screen());
        EXPECT_EQ(me.screen()->title(), s.title);
        EXPECT_EQ(me.screen()->message(), s.message);
        const FooterValues f = me.view->footer();
        EXPECT_EQ(f.primaryLabel, s.primary);
        EXPECT_EQ(f.canContinue, s.canContinue);
        EXPECT_EQ(f.hasBack, s.back);
        // The footer's buttons show exactly that.
        auto* primary = me.find<PinkButton>("primaryButton");
        // isHidden() is asked rather than isVisible() because the view is never shown in this
        // test: isVisible() would be false for every child, hidden or not.
        EXPECT_EQ(!primary->isHidden(), s.primary.has_value());
        if (s.primary) {
            EXPECT_EQ(primary->text(), *s.primary);
            EXPECT_EQ(primary->isEnabled(), s.canContinue);
        }
        EXPECT_EQ(!me.find("backButton")->isHidden(), s.back);
        // The spinner is compared with the model, not with a column of the table, so it must agree
        // with isWorking() in every state.
        EXPECT_EQ(!me.find("footerSpinner")->isHidden(), me.model->isWorking());
        // Names from the other machine stay plain text.
        if (auto* title = me.screen()->findChild<QLabel*>(QStringLiteral("screenTitle")))
            EXPECT_EQ(title->textFormat(), Qt::PlainText);
    }
}

// The login step's switch is one control to a screen reader: a check box named by its row's title,
// checked while the app opens at login, flipped alike by the reader, a click and Space; the row
// around it is no control of its own.
TEST(OnboardingScreens, TheLoginSwitchIsOneCheckBoxWhoseStateFollowsTheModel) {
    VirtualClock clock;
    Machine m(clock);
    m.model->go(Step::login);
    m.settle();
    // The simulated click lands on the middle of the switch and the Space key needs focus, so the
    // view is sized and shown first.
    m.view->resize(m.view->sizeHint());
    m.view->show();
    auto* toggle = m.find<ToggleSwitch>("loginSwitch");
    ASSERT_TRUE(toggle);
    // Qt's accessibility cache owns the interface, so the test must not delete it.
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(toggle);
    EXPECT_EQ(self->role(), QAccessible::CheckBox);
    EXPECT_EQ(self->text(QAccessible::Name), "Open at Login");
    EXPECT_TRUE(self->state().checkable);
    EXPECT_EQ(self->childCount(), 0);
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(m.find("loginRow"));
    EXPECT_FALSE(row->state().focusable);
    // The row may have no action interface at all; if it has one, it must offer no action.
    EXPECT_TRUE(!row->actionInterface() || row->actionInterface()->actionNames().isEmpty());
    const std::function<void()> flips[] = {
        [&] { self->actionInterface()->doAction(QAccessibleActionInterface::toggleAction()); },
        [&] { QTest::mouseClick(toggle, Qt::LeftButton); },
        [&] {
            toggle->setFocus(Qt::TabFocusReason);
            QTest::keyClick(toggle, Qt::Key_Space);
        },
        [&] { self->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); },
    };
    // The model's state is read anew before each flip, so the loop works whatever the switch
    // starts as. Four flips take it through both directions twice.
    for (const auto& flip : flips) {
        const bool was = m.model->opensAtLogin();
        EXPECT_EQ(self->state().checked, was);
        flip();
        m.settle();
        EXPECT_EQ(m.model->opensAtLogin(), !was);
        EXPECT_EQ(self->state().checked, !was);
        EXPECT_EQ(toggle->isOn(), !was);
    }
}

TEST(OnboardingScreens, FooterLeftSideHoldsTheRoadsDotsOrSkip) {
    VirtualClock clock;
    Machine m(clock);
    // The footer's dots stay in place across step changes, so this one pointer serves the whole
    // test, even while they are hidden.
    auto* dots = m.find<ProgressDots>("progressDots");
    EXPECT_EQ(dots->count(), 7);
    EXPECT_EQ(dots->current(), 0);
    m.model->go(Step::icloud);
    EXPECT_EQ(dots->current(), -1); // in neither road: all dimmed
    m.model->startJoining();
    m.settle();
    // This road has one step fewer than the one the view starts with, 6 dots against 7, and
    // startJoining() lands on its second dot, index 1.
    EXPECT_EQ(dots->count(), 6);
    EXPECT_EQ(dots->current(), 1);
    m.model->go(Step::date);
    // The dots and the Skip button take turns in the same place: the date step can be skipped, so
    // its button replaces them and leads on to the login step.
    EXPECT_TRUE(dots->isHidden());
    EXPECT_FALSE(m.find("skipButton")->isHidden());
    QTest::mouseClick(m.find("skipButton"), Qt::LeftButton);
    EXPECT_EQ(m.model->step(), Step::login);
}

TEST(OnboardingScreens, WithoutAMailAppTheInviteSaysSoAndTheCodeCanBeCopied) {
    // Asks the real desktop first. Where a mail app takes the link the error below can't appear,
    // so the test is skipped.
    if (QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:"))))
        GTEST_SKIP() << "this desktop handles mail links";
    VirtualClock clock;
    Machine m(clock);
    QList<QUrl> tried;
    // The desktop's own opener, with nothing here that handles mail links.
    m.opener = [&tried](const QUrl& url) {
        tried << url;
        return QDesktopServices::openUrl(url);
    };
    toInvite(m);
    ASSERT_TRUE(m.model->inviteCode());
    m.view->show();
    QTest::mouseClick(m.find<QAbstractButton>("mailAppButton"), Qt::LeftButton);
    m.settle();
    ASSERT_EQ(tried.size(), 1);
    EXPECT_EQ(tried.first().scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(m.view->errorText(),
              QStringLiteral("No mail app opened on this computer. Copy the code and send it to your love another way ♡"));
    // Emptied first, so the code found afterwards can only have come from the button and not from
    // an earlier copy.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(m.find<QAbstractButton>("copyCodeButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *m.model->inviteCode());
}

TEST(OnboardingScreens, PrimaryAndBackRunTheStepsActionsAndReturnOnlyWhenEnabled) {
    VirtualClock clock;
    Machine m(clock);
    m.model->go(Step::name);
    auto* field = m.find<QLineEdit>("nameField");
    ASSERT_TRUE(field);
    QTest::keyClick(field, Qt::Key_Return); // nothing typed: nothing happens
    EXPECT_EQ(m.model->step(), Step::name);
    QTest::keyClicks(field, QStringLiteral("Ada"));
    // The name reaches the model with the keystrokes, before Return is pressed.
    EXPECT_EQ(m.model->name(), "Ada");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(m.model->step(), Step::notifications);
    m.settle();

    // The request is made but not granted, so the step stays where it is and its button changes to
    // "Ask Again".
    m.notifications.grantOnRequest = false;
    QTest::mouseClick(m.find("primaryButton"), Qt::LeftButton);
    m.settle();
    EXPECT_EQ(m.notifications.requests.size(), 1);
    EXPECT_EQ(m.find<PinkButton>("primaryButton")->text(), "Ask Again");
    // "Ask Again" is the app's own question once more.
    QTest::mouseClick(m.find("primaryButton"), Qt::LeftButton);
    m.settle();
    EXPECT_EQ(m.notifications.requests.size(), 2);
    QTest::mouseClick(m.find("backButton"), Qt::LeftButton);
    EXPECT_EQ(m.model->step(), Step::name);

    m.model->go(Step::done);
    QTest::mouseClick(m.find("primaryButton"), Qt::LeftButton);
    EXPECT_EQ(m.finished, 1);
}

// The cloud step's address field and "Connect": what is typed reaches the model as typed; a bad
// address shows on the error line, a good one is checked at once and named in the message.
TEST(OnboardingScreens, TheCloudStepTakesATypedAddressAndNamesIt) {
    VirtualClock clock;
    Machine m(clock);
    // With the account out of reach, the check ends on the cloud step, the one that has the
    // address field.
    m.mailbox.setAccountAvailable(false);
    m.model->checkICloud();
    m.settle();
    auto* field = m.find<QLineEdit>("addressField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), cloudURL().toString());
    EXPECT_EQ(field->placeholderText(), "http://host:port");
    // The field comes filled with the current address; selecting it all makes the typing replace
    // it instead of adding to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("cloud.example.org"));
    EXPECT_EQ(m.model->typedAddress(), "cloud.example.org");
    // The typed text has no scheme and no port. It is already in the model as typed, and is
    // refused only on connecting.
    QTest::mouseClick(m.find("connectButton"), Qt::LeftButton);
    EXPECT_EQ(m.view->errorText(),
              "That isn't an address Velmarin can use. Type it as http://host:port, like http://192.168.1.20:8787.");
    if (!qEnvironmentVariableIsEmpty("VELMARIN_CLOUD_URL"))
        return; // the environment's address stands for every typed one
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("http://cloud.example.org:8787"));
    // Return in the field does the same as the Connect button. The address is well formed, so the
    // error line clears, but the account is still unavailable, so the step stays and its message
    // names the new address.
    QTest::keyClick(field, Qt::Key_Return);
    m.settle();
    EXPECT_EQ(m.view->errorText(), QString());
    EXPECT_EQ(m.model->step(), Step::icloud);
    EXPECT_EQ(m.screen()->message(), "Velmarin tried http://cloud.example.org:8787. Start the service there, or "
                                     "check the address and your connection, then try again.");
    // Nothing is retyped: the address still in the field now passes the check, and the model moves
    // on to the name step.
    m.mailbox.setAccountAvailable(true);
    QTest::mouseClick(m.find("connectButton"), Qt::LeftButton);
    m.settle();
    EXPECT_EQ(m.model->step(), Step::name);
}

// With VELMARIN_CLOUD_URL set, the environment's address wins: the step says so, and a typed one
// is kept for later with a line that says the same. Port 0 is no address.
TEST(OnboardingScreens, TheCloudStepSaysWhenTheEnvironmentSetsTheAddress) {
    const QByteArray saved = qgetenv("VELMARIN_CLOUD_URL");
    // qgetenv() gives an empty value both for an unset variable and for an empty one, so whether
    // it was set is kept apart.
    const bool wasSet = qEnvironmentVariableIsSet("VELMARIN_CLOUD_URL");
    qputenv("VELMARIN_CLOUD_URL", "http://127.0.0.1:9");
    // The guard also runs when an ASSERT leaves the test early. Declared before the machine, it
    // restores the variable after the machine is gone.
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("VELMARIN_CLOUD_URL", saved);
        else
            qunsetenv("VELMARIN_CLOUD_URL");
    });
    VirtualClock clock;
    Machine m(clock);
    m.mailbox.setAccountAvailable(false);
    m.model->checkICloud();
    m.settle();
    const QString says = "VELMARIN_CLOUD_URL sets the address here: http://127.0.0.1:9. Start the service there, or "
                         "change the variable and start Velmarin again. An address typed below is kept for when the "
                         "variable is not set.";
    EXPECT_EQ(m.screen()->message(), says);

    auto* field = m.find<QLineEdit>("addressField");
    ASSERT_TRUE(field);
    // Port 0 is refused with and without a trailing slash. Each address is typed over the one
    // before.
    for (const char* zero : {"http://127.0.0.1:0", "http://cloud.example.org:0/"}) {
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(zero));
        QTest::mouseClick(m.find("connectButton"), Qt::LeftButton);
        EXPECT_EQ(m.view->errorText(), "That isn't an address Velmarin can use. Type it as http://host:port, like "
                                       "http://192.168.1.20:8787.")
            << zero;
    }
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("http://cloud.example.org:8787"));
    QTest::mouseClick(m.find("connectButton"), Qt::LeftButton);
    m.settle();
    EXPECT_EQ(m.model->step(), Step::icloud);
    // The typed address was accepted, but the variable still decides which one is used, so the
    // message is unchanged. The log line below is what shows that the typed one was taken.
    EXPECT_EQ(m.screen()->message(), says);
    EXPECT_TRUE(m.log.lines().join('\n').contains(
        "] onboarding: service address set to http://cloud.example.org:8787; VELMARIN_CLOUD_URL sets "
        "http://127.0.0.1:9 here"))
        << m.log.lines().join('\n').toStdString();
}

TEST(OnboardingScreens, CodeEntryNormalisesTypingAndPastesWholeCodes) {
    VirtualClock clock;
    Machine m(clock);
    m.model->go(Step::join);
    auto* field = m.find<CodeField>("codeField");
    ASSERT_TRUE(field);
    // Letters become capitals and the hyphen is dropped, so five keystrokes leave four characters.
    QTest::keyClicks(field, QStringLiteral("k7q-m"));
    EXPECT_EQ(field->text(), "K7QM");
    EXPECT_EQ(m.model->typedCode(), "K7QM");
    field->clear();
    // Ten characters carry a six-character code. Separators must go before any cut to length: the
    // first six characters as pasted, " ab c-", would leave just ABC.
    QApplication::clipboard()->setText(QStringLiteral(" ab c-d23\n"));
    field->paste();
    EXPECT_EQ(field->text(), "ABCD23");
    EXPECT_EQ(m.model->typedCode(), "ABCD23");
}

TEST(OnboardingScreens, DateStepCountsDaysWithPluralsAndGrouping) {
    VirtualClock clock;
    Machine m(clock);
    m.model->go(Step::date);
    auto* count = m.find<QLabel>("dayCount");
    ASSERT_TRUE(count);
    // A fresh model counts from today, which gives 0 days and the plural form.
    EXPECT_EQ(count->text(), "That's 0 days ♡");
    // Counts calendar days, not spans of 24 hours: midnight at the start of yesterday is 1 day ago
    // at any hour of today. The label follows the model without the step being entered again.
    m.model->setTogetherSince(instantOf(localDay(clock.now()).addDays(-1), QTime(0, 0)));
    EXPECT_EQ(count->text(), "That's 1 day ♡");
    m.model->setTogetherSince(instantOf(localDay(clock.now()).addDays(-1234), QTime(0, 0)));
    EXPECT_EQ(count->text(), "That's 1,234 days ♡");
    auto* edit = m.find<QDateEdit>("dateField");
    EXPECT_EQ(edit->maximumDate(), localDay(clock.now())); // no future date
}

// A person types the year as it is written: every locale's field takes a year of the last
// century, where a two-digit year would land in this one.
TEST(OnboardingScreens, DateFieldTakesAFourDigitYearInEveryLocale) {
    // A default-constructed QLocale is a copy of the current default, kept here to be put back
    // after the loop.
    const QLocale saved;
    for (const char* name : {"en_US", "de_DE", "fr_FR"}) {
        SCOPED_TRACE(name);
        // Set before the machine is made, because widgets take the default locale when they are
        // created.
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        VirtualClock clock;
        Machine m(clock);
        m.model->go(Step::date);
        auto* edit = m.find<QDateEdit>("dateField");
        ASSERT_TRUE(edit);
        const QDate before = edit->date();
        // The order of day, month and year differs between these locales, so the year is selected
        // by its section and not by a cursor position.
        edit->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(edit, QStringLiteral("1998"));
        // Leaving the field commits the typed year. Day and month must stay as they were: 5 March
        // of this year becomes 5 March 1998.
        QTest::keyClick(edit, Qt::Key_Tab);
        const QDate typed(1998, before.month(), before.day());
        EXPECT_EQ(edit->date(), typed);
        EXPECT_TRUE(edit->text().contains(QStringLiteral("1998"))) << edit->text().toStdString();
        EXPECT_EQ(localDay(m.model->togetherSince()), typed);
    }
    QLocale::setDefault(saved);
}

TEST(OnboardingScreens, LayoutIsFixedAndTheStepColumnTakesTheSlidesTint) {
    VirtualClock clock;
    Machine m(clock);
    m.view->show();
    EXPECT_EQ(m.view->size(), QSize(760, 480));
    EXPECT_EQ(m.view->story()->width(), 340);
    EXPECT_EQ(m.view->stepColumnColor(), mix(QColor(255, 252, 250), slideTint(Slide::love), 0.28));
    m.view->story()->page(1);
    // The push has begun but is not over at 0.3 s, so the column's colour is still on its way. The
    // clock moves before the tick, since the frame is drawn for the time the clock then shows.
    clock.advance(0.3);
    m.ticker.tick();
    const QColor midway = m.view->stepColumnColor();
    EXPECT_NE(midway, mix(QColor(255, 252, 250), slideTint(Slide::whispers), 0.28));
    clock.advance(5);
    m.ticker.tick();
    EXPECT_EQ(m.view->stepColumnColor(), mix(QColor(255, 252, 250), slideTint(Slide::whispers), 0.28));

    // A long error wraps inside the column, 24 points from each side.
    m.model->go(Step::join);
    // No machine on this cloud has made such a code, so the lookup fails and fills the error line.
    m.model->setTypedCode(QStringLiteral("ZZZZZZ"));
    m.model->lookUpCode();
    m.settle();
    EXPECT_EQ(m.view->errorText(), "that code doesn't look right ♡ check it and try again");
    auto* error = m.find<QLabel>("errorLine");
    EXPECT_TRUE(error->wordWrap());
    // The view is 760 wide and the story takes 340, which leaves 420 for the step column; an
    // unwrapped line could push the label past that.
    EXPECT_LE(error->width(), 420);
}

// A spinner's spokes step twelve times a second: it is painted at each step and rests between,
// and a hidden one takes no frames. The step column's fade paints only when its colour moved.
TEST(OnboardingScreens, SpinnersAndTheColumnsFadePaintOnlyWhenTheirPictureChanges) {
    VirtualClock clock;
    // The factory gives no frame clock, so frames come only from the tick() calls below.
    FrameTicker ticker(clock, [] { return std::unique_ptr<FrameClock>(); });
    Spinner spinner(true, nullptr, &ticker);
    spinner.show();
    PaintSpy spy(&spinner);
    int asked = 0;
    for (int frame = 0; frame < 120; ++frame) {
        clock.advance(1.0 / 60);
        // Asked before the tick, because the tick may change whether the spinner wants another
        // frame.
        asked += ticker.wantsFrames() ? 1 : 0;
        ticker.tick();
        QCoreApplication::processEvents();
    }
    // 120 frames of 1/60 s are 2 s, and 12 steps a second make 24 paints; the tolerance of 1
    // allows for where the first step falls.
    EXPECT_NEAR(spy.painted.size(), 24, 1);
    // Between steps the frame clock is off; a step's frame may even come straight from its wake.
    EXPECT_LE(asked, 25);
    spinner.hide();
    EXPECT_FALSE(ticker.isRunning(&spinner));

    Machine m(clock);
    m.view->show();
    // The colour is painted by the widget that holds the footer, so the spy has to watch the
    // footer's parent.
    QWidget* column = m.view->findChild<QWidget*>(QStringLiteral("footer"))->parentWidget();
    // Lets the paints due from showing the view happen before the spy is installed, so that they
    // are not counted as part of the fade.
    QCoreApplication::processEvents();
    PaintSpy columnSpy(column);
    m.view->story()->page(1);
    QList<QColor> shown;
    for (int frame = 0; frame < 180; ++frame) {
        clock.advance(1.0 / 60);
        m.ticker.tick();
        const qsizetype before = columnSpy.painted.size();
        QCoreApplication::processEvents();
        if (columnSpy.painted.size() > before)
            shown.append(m.view->stepColumnColor());
    }
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), mix(QColor(255, 252, 250), slideTint(Slide::whispers), 0.28));
    // adjacent_find() returns the end when no two neighbours are equal, so every recorded paint
    // showed a colour different from the one before it.
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()); // no paint repeats a colour
    // Of 180 frames in 3 s fewer than a third may paint, which fails if the column repaints on
    // every frame.
    EXPECT_LT(shown.size(), 60);
}

TEST(OnboardingWindowHost, TitledFixedAndAsksInsteadOfClosing) {
    VirtualClock clock;
    Machine m(clock);
    OnboardingWindow window(*m.model, clock, &m.ticker);
    EXPECT_EQ(window.windowTitle(), "Welcome to Velmarin");
    window.present();
    EXPECT_EQ(window.size(), QSize(760, 480));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    QSignalSpy asked(&window, &OnboardingWindow::closeRequested);
    // close() returns false when the widget refuses the close event. The window stays open and
    // emits closeRequested() once, leaving the decision to whoever listens.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(asked.count(), 1);
    EXPECT_TRUE(window.isVisible());
}

} // namespace
// Return is the window's default action wherever the keyboard is: also after a step change took
// away the field that had the focus.
TEST(OnboardingWindowHost, ReturnPressesThePrimaryButtonAfterTheFocusedFieldWent) {
    VirtualClock clock;
    Machine m(clock);
    OnboardingWindow window(*m.model, clock, &m.ticker);
    window.show();
    window.activateWindow();
    // Keyboard focus goes to widgets of the active window, so the focus check and the keys below
    // depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    m.model->go(Step::name);
    // The window has a view of its own on the same model, besides the one the machine made.
    // m.find() would search the other view and return a field that never has the focus.
    auto* field = window.view()->findChild<QLineEdit*>(QStringLiteral("nameField"));
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("Ada"));
    // Sent to the native window instead of the field, so that Qt picks the receiver by focus as it
    // does for a real key press.
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    ASSERT_EQ(m.model->step(), Step::notifications);
    m.settle();
    // Deferred deletes are not carried out by plain event processing outside an event loop, so
    // they are sent explicitly. The old field is then really gone when Return is pressed again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the name screen goes
    m.notifications.grantOnRequest = false;
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    m.settle();
    // One request shows that Return still reached the primary button, with no field left to pass
    // it on.
    EXPECT_EQ(m.notifications.requests.size(), 1);
}

} // namespace vm
