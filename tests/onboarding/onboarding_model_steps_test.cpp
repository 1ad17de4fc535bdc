// The onboarding model's steps and transitions over fakes, in virtual time: the step log and its
// metrics, the account check, the notification step, the login item, the date and done steps,
// Back on every step, and the labelled operations' lines.

#include "testing/onboarding/onboarding_side.h"

#include "model/calendar.h"
#include "model/constants.h"
#include "platform/cloud_database.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vm {
namespace {

using Step = OnboardingModel::Step;
using Auth = Notifications::Authorization;

class OnboardingSteps : public ::testing::Test {
protected:
    VirtualClock clock;
    test::Side me{clock};
    OnboardingModel& model = me.make();
};

TEST_F(OnboardingSteps, StartsAtWelcomeWithTheStoredNameAndOneStartLine) {
    me.store.defaults().setString(QStringLiteral("myName"), QStringLiteral("Ana"));
    me.loginItem.enabled = true;
    OnboardingModel& again = me.make();
    EXPECT_EQ(again.step(), Step::welcome);
    EXPECT_EQ(again.name(), QStringLiteral("Ana"));
    EXPECT_TRUE(again.opensAtLogin());
    EXPECT_EQ(again.togetherSince(), instantOf(localDay(clock.now()), QTime(0, 0)));
    EXPECT_TRUE(me.logged(QStringLiteral("onboarding: started at welcome")));
    EXPECT_TRUE(me.stepMetrics().isEmpty());
}

TEST_F(OnboardingSteps, AStepChangeLogsWholeSecondsAndAMetricOfTheUntruncatedTime) {
    clock.advance(2.9);
    model.go(Step::name);
    EXPECT_TRUE(me.logged(QStringLiteral("onboarding: welcome → name after 2 s")));
    ASSERT_EQ(me.stepMetrics().size(), 1);
    const Metric m = me.stepMetrics().first();
    EXPECT_EQ(m.name, QStringLiteral("onboarding welcome"));
    EXPECT_NEAR(m.ms, 2900, 0.5);
    EXPECT_EQ(m.detail, QStringLiteral("name"));
    EXPECT_EQ(m.at, clock.now());
    EXPECT_EQ(model.stepStarted(), clock.now());

    // The same step again: no line, no metric, the start kept; the error still goes.
    model.setOpensAtLogin(true); // clears nothing yet; make an error to see it cleared
    me.loginItem.refuses = true;
    model.setOpensAtLogin(false);
    ASSERT_TRUE(model.error());
    const Date started = model.stepStarted();
    clock.advance(5);
    model.go(Step::name);
    EXPECT_EQ(me.stepMetrics().size(), 1);
    EXPECT_EQ(model.stepStarted(), started);
    EXPECT_FALSE(model.error());
}

TEST_F(OnboardingSteps, TheStepTimeIgnoresTheWallClockBeingSetBack) {
    clock.advance(3);
    clock.setNow(clock.now().adding(-3600));
    model.go(Step::name);
    EXPECT_TRUE(me.logged(QStringLiteral("onboarding: welcome → name after 3 s")));
}

TEST_F(OnboardingSteps, TheAccountCheckLeadsToNameOrTheICloudStep) {
    struct Case {
        bool available;
        bool joining;
        Step expected;
    };
    for (const Case& c : {Case{true, false, Step::name}, Case{false, false, Step::icloud},
                          Case{true, true, Step::name}, Case{false, true, Step::icloud}}) {
        OnboardingModel& m = me.make();
        me.mailbox.setAccountAvailable(c.available);
        me.mailbox.setDelay(MemoryMailbox::Op::isAccountAvailable, 1);
        c.joining ? m.startJoining() : m.checkICloud();
        EXPECT_TRUE(m.isWorking());
        EXPECT_EQ(m.joining(), c.joining);
        clock.advance(1);
        EXPECT_EQ(m.step(), c.expected);
        EXPECT_FALSE(m.isWorking());
        EXPECT_EQ(m.progressSteps().size(), c.joining ? 6 : 7);
    }
    // "Try Again" while the account is still missing: the step stays and nothing is logged.
    const int lines = me.log.lines().size();
    me.model->checkICloud();
    clock.advance(1);
    EXPECT_EQ(me.model->step(), Step::icloud);
    EXPECT_EQ(me.log.lines().size(), lines);
}

// Back on every step, with the state that decides it.
// The cloud step takes the service's address: a usable one is kept in the settings, used by the
// account check at once and from then on; anything else only says what is wrong.
TEST_F(OnboardingSteps, TheCloudStepKeepsATypedAddressAndChecksThereAtOnce) {
    me.mailbox.setAccountAvailable(false);
    model.checkICloud();
    me.settle();
    ASSERT_EQ(model.step(), Step::icloud);
    EXPECT_EQ(model.serviceAddress(), cloudURL(Settings::inMemory()));
    EXPECT_EQ(model.typedAddress(), model.serviceAddress().toString());

    model.setTypedAddress(QStringLiteral("192.168.1.20:8787"));
    model.useTypedAddress();
    me.settle();
    EXPECT_EQ(model.error(), QStringLiteral("That isn't an address Velmarin can use. Type it as http://host:port, "
                                            "like http://192.168.1.20:8787."));
    EXPECT_FALSE(ServiceAddress::stored(me.store.defaults()));
    EXPECT_EQ(me.mailbox.calls(MemoryMailbox::Op::isAccountAvailable), 1);

    if (qEnvironmentVariableIsEmpty("VELMARIN_CLOUD_URL")) {
        model.setTypedAddress(QStringLiteral(" http://192.168.1.20:8787/ "));
        model.useTypedAddress();
        EXPECT_FALSE(model.error());
        me.settle();
        EXPECT_EQ(model.serviceAddress(), QUrl(QStringLiteral("http://192.168.1.20:8787")));
        EXPECT_EQ(*ServiceAddress::stored(me.store.defaults()), QUrl(QStringLiteral("http://192.168.1.20:8787")));
        EXPECT_TRUE(me.logged(QStringLiteral("onboarding: service address set to http://192.168.1.20:8787")));
    }
    EXPECT_EQ(model.step(), Step::icloud);
    EXPECT_EQ(me.mailbox.calls(MemoryMailbox::Op::isAccountAvailable), 2);

    // The service answers there: the step moves on by itself.
    me.mailbox.setAccountAvailable(true);
    model.useTypedAddress();
    me.settle();
    EXPECT_EQ(model.step(), Step::name);
    // A new model on the same profile starts from the kept address.
    EXPECT_EQ(me.make().typedAddress(), model.serviceAddress().toString());
}

TEST_F(OnboardingSteps, BackOnEveryStep) {
    struct Case {
        Step at;
        bool joining;
        bool canGoBack;
        Step after;
    };
    const Case cases[] = {
        {Step::welcome, false, false, Step::welcome},
        {Step::icloud, true, true, Step::welcome},
        {Step::name, false, true, Step::welcome},
        {Step::notifications, false, true, Step::name},
        {Step::invite, false, true, Step::name},
        {Step::join, true, true, Step::name},
        {Step::date, false, false, Step::date},
        {Step::login, false, false, Step::login},
        {Step::done, false, true, Step::login},
    };
    for (const Case& c : cases) {
        OnboardingModel& m = me.make();
        if (c.joining)
            m.startJoining();
        me.settle();
        m.go(c.at);
        me.settle();
        ASSERT_EQ(m.step(), c.at);
        EXPECT_EQ(m.canGoBack(), c.canGoBack) << OnboardingModel::stepName(c.at).toStdString();
        m.back();
        me.settle();
        EXPECT_EQ(m.step(), c.after) << OnboardingModel::stepName(c.at).toStdString();
        if (c.at == Step::icloud || c.at == Step::name) {
            EXPECT_FALSE(m.joining());
        }
    }
}

// --- notifications ----------------------------------------------------------------------------

TEST_F(OnboardingSteps, EnteringNotificationsFollowsTheCurrentPermission) {
    struct Case {
        Auth auth;
        bool joining;
        Step expected;
        bool off;
    };
    for (const Case& c : {Case{Auth::authorized, false, Step::invite, false}, Case{Auth::authorized, true, Step::join, false},
                          Case{Auth::denied, false, Step::notifications, true},
                          Case{Auth::notDetermined, false, Step::notifications, false}}) {
        OnboardingModel& m = me.make();
        me.notifications.setAuthorization(c.auth);
        if (c.joining)
            m.startJoining();
        me.settle();
        m.go(Step::notifications);
        me.settle();
        EXPECT_EQ(m.step(), c.expected);
        EXPECT_EQ(m.notificationsOff(), c.off);
        EXPECT_EQ(m.isWatchingSettings(), c.off);
    }
    // Already granted: two step lines in a row, the second after 0 s, and the invite is made.
    me.notifications.setAuthorization(Auth::authorized);
    OnboardingModel& m = me.make();
    m.setName(QStringLiteral("Ana"));
    m.go(Step::name);
    clock.advance(4);
    m.go(Step::notifications);
    me.settle();
    EXPECT_TRUE(me.logged(QStringLiteral("onboarding: name → notifications after 4 s")));
    EXPECT_TRUE(me.logged(QStringLiteral("onboarding: notifications → invite after 0 s")));
    EXPECT_TRUE(m.inviteCode());
}

TEST_F(OnboardingSteps, ThePermissionAnswerMovesOnOrStartsTheWatch) {
    for (bool grant : {true, false}) {
        OnboardingModel& m = me.make();
        me.notifications.setAuthorization(Auth::notDetermined);
        me.notifications.grantOnRequest = grant;
        m.setName(QStringLiteral("Ana"));
        m.go(Step::notifications);
        m.requestPermission();
        me.settle();
        ASSERT_EQ(me.notifications.requests.size(), grant ? 1 : 2);
        const auto options = me.notifications.requests.last();
        EXPECT_TRUE(options.alert && options.sound && options.badge);
        EXPECT_TRUE(me.logged(grant ? QStringLiteral("onboarding: notifications allowed")
                                    : QStringLiteral("onboarding: notifications not allowed")));
        EXPECT_EQ(m.step(), grant ? Step::invite : Step::notifications);
        EXPECT_EQ(m.notificationsOff(), !grant);
    }
    // Switched on in the desktop's settings: the watch moves on within a second.
    me.notifications.setAuthorization(Auth::authorized);
    clock.advance(OnboardingModel::settingsWatchEvery);
    EXPECT_TRUE(me.logged(QStringLiteral("onboarding: notifications switched on in System Settings")));
    EXPECT_EQ(me.model->step(), Step::invite);
    EXPECT_FALSE(me.model->notificationsOff());
    EXPECT_FALSE(me.model->isWatchingSettings());
}

// The permission is the app's own: dismissing the question is "not now" (the step stays as it
// was, nothing is stored), and after a refusal "Ask Again" asks once more; a yes moves on within
// the watch's second.
TEST_F(OnboardingSteps, ADismissedQuestionIsNotNowAndAskingAgainAfterARefusalMovesOn) {
    model.setName(QStringLiteral("Ana"));
    model.go(Step::notifications);
    me.notifications.dismissOnRequest = true;
    model.requestPermission();
    me.settle();
    EXPECT_TRUE(me.logged(QStringLiteral("onboarding: notifications not now")));
    EXPECT_EQ(me.notifications.authorization(), Auth::notDetermined);
    EXPECT_FALSE(model.notificationsOff());
    EXPECT_FALSE(model.isWatchingSettings());

    me.notifications.dismissOnRequest = false;
    me.notifications.grantOnRequest = false;
    model.requestPermission();
    me.settle();
    EXPECT_EQ(me.notifications.authorization(), Auth::denied);
    ASSERT_TRUE(model.notificationsOff());

    // Asked again and dismissed: still refused, still watching, nothing new stored.
    me.notifications.dismissOnRequest = true;
    model.askAgain();
    clock.advance(OnboardingModel::settingsWatchEvery);
    EXPECT_EQ(me.notifications.authorization(), Auth::denied);
    EXPECT_EQ(model.step(), Step::notifications);
    EXPECT_TRUE(model.isWatchingSettings());

    me.notifications.dismissOnRequest = false;
    me.notifications.grantOnRequest = true;
    model.askAgain();
    me.settle();
    EXPECT_EQ(me.notifications.requests.size(), 4);
    EXPECT_TRUE(me.notifications.requests.last().alert);
    clock.advance(OnboardingModel::settingsWatchEvery);
    EXPECT_EQ(model.step(), Step::invite);
    EXPECT_FALSE(model.notificationsOff());
}

TEST_F(OnboardingSteps, BackFromNotificationsEndsTheWatchAndComingBackChecksAgain) {
    me.notifications.setAuthorization(Auth::denied);
    model.go(Step::notifications);
    ASSERT_TRUE(model.isWatchingSettings());
    model.back();
    clock.advance(OnboardingModel::settingsWatchEvery);
    EXPECT_FALSE(model.isWatchingSettings());
    EXPECT_TRUE(model.notificationsOff());
    EXPECT_EQ(model.step(), Step::name);
    // Switched on meanwhile: coming back moves straight on.
    me.notifications.setAuthorization(Auth::authorized);
    model.setName(QStringLiteral("Ana"));
    model.go(Step::notifications);
    me.settle();
    EXPECT_EQ(model.step(), Step::invite);
}

// The answer of the permission dialog can arrive after the user went Back to the name step and
// emptied the name: it must not skip the name step's rule and make an invite with no name.
TEST_F(OnboardingSteps, APermissionAnswerAfterBackLeavesTheStepAlone) {
    for (bool granted : {true, false}) {
        OnboardingModel& m = me.make();
        m.go(Step::notifications);
        m.back();
        m.setName(QString());
        m.handlePermission(granted);
        me.settle();
        EXPECT_EQ(m.step(), Step::name);
        EXPECT_FALSE(m.isWatchingSettings());
        EXPECT_FALSE(m.notificationsOff());
        EXPECT_EQ(me.mailbox.calls(MemoryMailbox::Op::putInvite), 0);
        EXPECT_TRUE(me.logged(granted ? QStringLiteral("onboarding: notifications allowed")
                                      : QStringLiteral("onboarding: notifications not allowed")));
    }
}

// --- login item, date, done ---------------------------------------------------------------------

TEST_F(OnboardingSteps, TheLoginSwitchShowsTheRealStateAndSaysWhenItFailed) {
    struct Case {
        bool on;
        bool refuses;
        bool needsApproval;
        bool shown;
        bool error;
    };
    for (const Case& c : {Case{true, false, false, true, false}, Case{true, true, false, false, true},
                          Case{true, false, true, false, false}, Case{false, false, false, false, false}}) {
        me.loginItem = test::FakeLoginItem();
        me.loginItem.refuses = c.refuses;
        me.loginItem.needsApproval = c.needsApproval;
        OnboardingModel& m = me.make();
        m.go(Step::login);
        m.setOpensAtLogin(c.on);
        EXPECT_EQ(me.loginItem.calls, 1);
        EXPECT_EQ(m.opensAtLogin(), c.shown);
        EXPECT_EQ(m.error().has_value(), c.error);
        if (c.error) {
            EXPECT_EQ(*m.error(), QStringLiteral("Couldn't change this right now. You can turn it on later in Settings."));
        }
    }
    // A later change that works clears the message.
    me.loginItem.refuses = false;
    me.model->setOpensAtLogin(true);
    EXPECT_FALSE(me.model->error());
    EXPECT_TRUE(me.model->opensAtLogin());
}

TEST_F(OnboardingSteps, TheDateStepStoresTheDateOnlyOnContinue) {
    const Date day = instantOf(QDate(2024, 2, 14), QTime(0, 0));
    model.go(Step::date);
    model.setTogetherSince(day);
    model.skipDate();
    EXPECT_EQ(model.step(), Step::login);
    EXPECT_FALSE(me.store.togetherSince());
    model.go(Step::date);
    model.storeTogetherSince();
    EXPECT_EQ(model.step(), Step::login);
    EXPECT_EQ(me.store.togetherSince(), day);
}

TEST_F(OnboardingSteps, DoneHandsOverOnce) {
    model.go(Step::done);
    EXPECT_EQ(me.finished, 0);
    model.finish();
    EXPECT_EQ(me.finished, 1);
}

TEST_F(OnboardingSteps, TheFinishingActionMayDropTheModel) {
    OnboardingModel::Environment env(me.store, &me.mailbox);
    env.clock = &clock;
    env.diagnostics = &me.log;
    env.loginItem = &me.loginItem;
    env.mailer = &me.mailer;
    env.onFinished = [this] { me.model.reset(); };
    me.model = std::make_unique<OnboardingModel>(std::move(env));
    me.model->finish();
    EXPECT_EQ(me.model, nullptr);
}

// --- labelled operations ------------------------------------------------------------------------

TEST_F(OnboardingSteps, ALabelledOperationLogsItsTimeOrItsFailure) {
    me.mailbox.setDelay(MemoryMailbox::Op::fetchInvite, 1.5);
    model.startJoining();
    me.settle();
    model.go(Step::join);
    model.setTypedCode(QStringLiteral("ABCDEF"));
    QSignalSpy working(&model, &OnboardingModel::isWorkingChanged);
    model.lookUpCode();
    EXPECT_TRUE(model.isWorking());
    EXPECT_FALSE(model.canSendInvite());
    clock.advance(1.5);
    EXPECT_FALSE(model.isWorking());
    EXPECT_EQ(working.count(), 2);
    // No invite under the code: the failure's line, metric and message.
    const QString text = QStringLiteral("VelmarinPairing 0: that code doesn't look right ♡ check it and try again");
    EXPECT_TRUE(me.logged(QStringLiteral("onboarding: look up code FAILED after 1500 ms: ") + text));
    const Metric failed = me.stepMetrics().last();
    EXPECT_EQ(failed.name, QStringLiteral("look up code"));
    EXPECT_NEAR(failed.ms, 1500, 0.5);
    EXPECT_EQ(failed.detail, QStringLiteral("FAILED ") + text);
    EXPECT_EQ(model.error(), QStringLiteral("that code doesn't look right ♡ check it and try again"));

    // A cloud failure reads as the generic text; a success clears the error and logs its time.
    me.mailbox.failNext(MemoryMailbox::Op::fetchInvite, CloudError(4, QStringLiteral("offline")));
    model.lookUpCode();
    EXPECT_FALSE(model.error());
    clock.advance(1.5);
    EXPECT_EQ(model.error(), QStringLiteral("Something went wrong. Try again."));

    test::Side ana(clock, me.mailbox.cloud());
    OnboardingModel& inviter = ana.make();
    inviter.setName(QStringLiteral("Ana"));
    inviter.go(Step::invite);
    me.settle();
    ASSERT_TRUE(inviter.inviteCode());
    model.setTypedCode(*inviter.inviteCode());
    model.lookUpCode();
    clock.advance(0.25);
    clock.advance(1.25);
    EXPECT_TRUE(me.logged(QStringLiteral("onboarding: look up code took 1500 ms")));
    EXPECT_FALSE(me.stepMetrics().last().detail);
    EXPECT_FALSE(model.error());
    ASSERT_TRUE(model.foundInvite());
    EXPECT_EQ(model.partnerName(), QStringLiteral("ana"));
}

TEST_F(OnboardingSteps, PartnerNameFallsBackToYourLove) {
    EXPECT_EQ(model.partnerName(), QStringLiteral("your love"));
}

} // namespace
} // namespace vm
