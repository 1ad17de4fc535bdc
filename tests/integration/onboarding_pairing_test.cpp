// The onboarding model on the real velmarin-cloud (loopback): the invite mail and each answer of
// the service, and two machines pairing through their onboarding models and handing the stored
// pairing to a running couple state.

#include "mailbox/cloud_store.h"
#include "onboarding/model/invite_mail.h"
#include "onboarding/model/onboarding_model.h"
#include "platform/login_item.h"
#include "platform/notifications.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "cloud_process/cloud_process.h"
#include "testing/mailbox/cloud_mailbox.h"
#include "testing/platform/fake_notifications.h"
#include "testing/platform/virtual_clock.h"
#include "testing/state/couple.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace vm::test {
namespace {

// Bounds every wait in real milliseconds, apart from the poll clock. It exceeds the mailer's 15 s
// limit, so a send that gets no answer can still end within one wait.
constexpr int kTimeoutMs = 20000;

// Reports the login item as off and ignores changes, so walking through onboarding never registers
// the test program to start at login.
class OffLoginItem : public LoginItem {
public:
    bool isEnabled() const override { return false; }
    void setEnabled(bool) override {}
};

// One machine in onboarding: its own account on the service, requests in real time, the 3 s
// polls of the pairing waits on a virtual clock the test turns.
struct Machine {
    // Members are initialised in the order they are declared, not the order written here:
    // `diagnostics` needs `folder`, and `mailbox` needs both `store` and `diagnostics`. Keep that
    // order when adding fields. The settings live in memory, so two machines in one test share no
    // stored pairing.
    Machine(const CloudProcess& cloud, VirtualClock& polls, QUrl inviteService = {})
        : store(Settings::inMemory()), polls(polls), diagnostics(test::quietLog(folder)),
          mailbox(test::cloudMailbox(cloud.httpBase(), store, diagnostics.get())) {
        // A default-constructed QUrl is invalid and selects the running service. A test that
        // passes its own address redirects only the mail; the mailbox still talks to `cloud`.
        if (!inviteService.isValid()) {
            inviteService = QUrl(cloud.httpBase());
            inviteService.setPath(QStringLiteral("/v1/invite"));
        }
        mailer = std::make_unique<HttpInviteMailer>(network, inviteService);
        // Must be set before the model runs: with permission already granted, the notifications
        // step moves straight on to invite or join, which the tests rely on.
        notifications.setAuthorization(Notifications::Authorization::authorized);

        OnboardingModel::Environment env(store, mailbox.get());
        // The callback holds `this`, so a Machine has to stay at one address for as long as its
        // model lives.
        env.onFinished = [this] { handOver(); };
        env.notifications = &notifications;
        env.loginItem = &loginItem;
        env.mailer = mailer.get();
        // Both machines of a test get the same clock, so one turn of it drives the polls of both.
        env.clock = &polls;
        env.diagnostics = diagnostics.get();
        env.language = QStringLiteral("en");
        env.openUrl = [](const QUrl&) { return true; };
        model = std::make_unique<OnboardingModel>(std::move(env));
    }

    // What the app shell does when onboarding finishes: the couple state from the stored pairing.
    void handOver() {
        // The state is built on the same store and mailbox the model used, so it can find the
        // pairing only if onboarding really stored it. A null result is left for the test to
        // assert on.
        state = AppState::create(test::stateEnvironment(store, mailbox.get(), folder, diagnostics.get())).state;
        if (state)
            state->start();
        // From here on `model` is null. Whatever a test needs from it, such as the pairing, must
        // be copied before finish() is called.
        model.reset();
    }

    // Searches everything logged since the machine was made, so a match shows that the line was
    // written at some point, not that the latest action wrote it.
    bool logged(const QString& text) const {
        return std::any_of(diagnostics->lines().begin(), diagnostics->lines().end(),
                           [&](const QString& line) { return line.contains(text); });
    }

    QTemporaryDir folder;
    LocalStore store;
    VirtualClock& polls;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<CloudStore> mailbox;
    // Declared before `mailer`, which is constructed on it, so that it is destroyed after it. In
    // the same way `model` comes after everything its environment points to.
    QNetworkAccessManager network;
    std::unique_ptr<HttpInviteMailer> mailer;
    FakeNotifications notifications;
    OffLoginItem loginItem;
    std::unique_ptr<OnboardingModel> model;
    std::unique_ptr<AppState> state;
};

class OnboardingOnTheService : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString(); }
    // The environment belongs to the whole process. Without this, the address set by the pairing
    // test would reach later tests, whose service runs as another process.
    void TearDown() override { qunsetenv("VELMARIN_LIVE_URL"); }

    // Turns events and the poll clock until cond holds.
    bool until(const std::function<bool()>& cond) {
        // Virtual time moves with each check, not with real time: 0.5 s a check brings a 3 s poll
        // due after six checks. The first check comes before any waiting, so even a condition that
        // already holds turns the clock once. Between checks qWaitFor processes events, which lets
        // network replies arrive.
        return QTest::qWaitFor(
            [&] {
                polls.advance(0.5);
                return cond();
            },
            kTimeoutMs);
    }

    // The machine on the invite step with a code.
    void invite(Machine& m, const QString& name) {
        m.model->setName(name);
        m.model->go(OnboardingModel::Step::name);
        m.model->go(OnboardingModel::Step::notifications); // permission granted: on to the invite
        ASSERT_TRUE(until([&] { return m.model->inviteCode().has_value(); }));
        // Confirms that the notifications step was passed over and that the code belongs to a
        // model waiting on the invite step.
        ASSERT_EQ(m.model->step(), OnboardingModel::Step::invite);
    }

    QStringList spooled() const {
        return QDir(cloud.spoolFolder()).entryList({QStringLiteral("*.eml")}, QDir::Files);
    }
    QByteArray mailText(const QString& file) const {
        QFile f(QDir(cloud.spoolFolder()).filePath(file));
        f.open(QIODevice::ReadOnly);
        const QByteArray raw = f.readAll();
        // The body is base64 after the blank line that ends the header.
        const qsizetype split = raw.indexOf("\r\n\r\n");
        // Skips the four bytes of the blank line: with a split at 200 the body starts at 204.
        // fromBase64 ignores the line breaks inside the encoded text. The header stays readable,
        // so one search covers both the address and the body.
        return raw.left(split) + "\n" + QByteArray::fromBase64(raw.mid(split + 4));
    }

    // gtest builds a new fixture for each test, so each one starts its own service. The counts of
    // spooled mails depend on starting from none.
    CloudProcess cloud{[] {
        CloudProcess::Options options;
        options.extraArgs = {QStringLiteral("--test-faults")};
        options.showLog = false;
        return options;
    }()};
    VirtualClock polls;
};

TEST_F(OnboardingOnTheService, TheInviteMailIsSpooledWithTheCodeAndTheName) {
    Machine ana(cloud, polls);
    invite(ana, QStringLiteral("  Ana\n"));
    // Entered with spaces around it; the checks expect the address without them, both in
    // inviteSentTo() and between the brackets of the To line.
    ana.model->setPartnerEmail(QStringLiteral(" ben@example.org "));
    ana.model->sendInviteEmail();
    // Needs isWorking() to be true as soon as sendInviteEmail() returns, because until() checks
    // its condition before it waits.
    ASSERT_TRUE(until([&] { return !ana.model->isWorking(); }));
    EXPECT_FALSE(ana.model->error());
    EXPECT_EQ(ana.model->inviteSentTo(), QStringLiteral("ben@example.org"));
    EXPECT_TRUE(ana.logged(QStringLiteral("onboarding: send invite email took ")));

    const QStringList mails = spooled();
    ASSERT_EQ(mails.size(), 1);
    const QByteArray mail = mailText(mails.first());
    EXPECT_TRUE(mail.contains("To: <ben@example.org>")) << mail.constData();
    EXPECT_TRUE(mail.contains(ana.model->inviteCode()->toUtf8())) << mail.constData();
    EXPECT_TRUE(mail.contains("Ana")) << mail.constData();
}

// Each answer of the service gives its outcome: the error text, and the last sent address kept.
TEST_F(OnboardingOnTheService, EachAnswerOfTheMailServiceGivesItsOutcome) {
    Machine ana(cloud, polls);
    invite(ana, QStringLiteral("Ana"));
    const QString tooMany = QStringLiteral("that's a lot of invites ♡ try again in an hour, or use your mail app");
    const QString notSent = QStringLiteral("couldn't send the email ♡ try again, or use your mail app");

    // The service takes three mails per code an hour: the fourth is refused with 429.
    for (int i = 0; i < 3; ++i) {
        // The addresses run from ben0 to ben2, so the check after the refused fourth send can tell
        // that the last successful one was kept.
        ana.model->setPartnerEmail(QStringLiteral("ben%1@example.org").arg(i));
        ana.model->sendInviteEmail();
        ASSERT_TRUE(until([&] { return !ana.model->isWorking(); }));
        ASSERT_FALSE(ana.model->error()) << ana.model->error()->toStdString();
    }
    ana.model->setPartnerEmail(QStringLiteral("cat@example.org"));
    ana.model->sendInviteEmail();
    ASSERT_TRUE(until([&] { return !ana.model->isWorking(); }));
    EXPECT_EQ(ana.model->error(), tooMany);
    EXPECT_EQ(ana.model->inviteSentTo(), QStringLiteral("ben2@example.org"));
    EXPECT_TRUE(ana.logged(QStringLiteral("onboarding: send invite email FAILED after ")));

    // Bad input (400) and a failing relay (503): not sent.
    Machine ben(cloud, polls);
    // The limit counts per code, so a second machine with a code of its own is not held back by
    // Ana's used-up hour.
    invite(ben, QStringLiteral("Ben"));
    // The space is inside the address, where trimming the ends does not remove it.
    ben.model->setPartnerEmail(QStringLiteral("ana @example.org"));
    ben.model->sendInviteEmail();
    ASSERT_TRUE(until([&] { return !ben.model->isWorking(); }));
    EXPECT_EQ(ben.model->error(), notSent);
    EXPECT_FALSE(ben.model->inviteSentTo());

    // Nothing else may take the armed fault: both waits for a join request end (the codes stay).
    ana.model->back();
    ben.model->back();
    QNetworkAccessManager network;
    QNetworkRequest faults(QUrl(cloud.httpBase() + QStringLiteral("/v1/test/faults")));
    faults.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> armed(network.post(faults, R"({"count": 1, "code": 6, "retryAfter": 1})"));
    // Waits with qWaitFor, not until(), so the poll clock stands still while the fault is being
    // armed. The fault counts for one request, which has to be the send below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return armed->isFinished(); }, kTimeoutMs));
    // The address is well formed this time, so the failure comes from the armed fault and not from
    // the input.
    ben.model->setPartnerEmail(QStringLiteral("ana@example.org"));
    ben.model->sendInviteEmail();
    ASSERT_TRUE(until([&] { return !ben.model->isWorking(); }));
    EXPECT_EQ(ben.model->error(), notSent);
    // Ana's first three mails only: the refused, the malformed and the failed send left nothing in
    // the spool.
    EXPECT_EQ(spooled().size(), 3);
}

TEST_F(OnboardingOnTheService, NoServiceMeansNotSent) {
    // A port that was free a moment ago: nothing answers there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // The port has to be read before close(), after which serverPort() returns 0.
    QUrl nowhere(QStringLiteral("http://127.0.0.1:%1/v1/invite").arg(probe.serverPort()));
    probe.close();
    // Only the mail goes to the dead port; the code still comes from the running service.
    Machine ana(cloud, polls, nowhere);
    invite(ana, QStringLiteral("Ana"));
    ana.model->setPartnerEmail(QStringLiteral("ben@example.org"));
    ana.model->sendInviteEmail();
    ASSERT_TRUE(until([&] { return !ana.model->isWorking(); }));
    EXPECT_EQ(ana.model->error(), QStringLiteral("couldn't send the email ♡ try again, or use your mail app"));
    EXPECT_FALSE(ana.model->inviteSentTo());
}

// An answer that does not come within 15 s counts as not sent; the request is abandoned.
TEST_F(OnboardingOnTheService, AnAnswerLaterThanTheTimeoutMeansNotSent) {
    QNetworkAccessManager network;
    QNetworkRequest faults(QUrl(cloud.httpBase() + QStringLiteral("/v1/test/faults")));
    faults.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The 60 s stall outlasts kTimeoutMs, so a finish within the wait below cannot come from the
    // service's answer.
    std::unique_ptr<QNetworkReply> armed(network.post(faults, R"({"count": 1, "stallMs": 60000})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return armed->isFinished(); }, kTimeoutMs));

    VirtualClock deadline;
    HttpInviteMailer mailer(network, QUrl(cloud.httpBase() + QStringLiteral("/v1/invite")), deadline);
    bool done = false;
    std::exception_ptr failure;
    // The coroutine takes references as parameters, not captures: the lambda object is a
    // temporary, and captures would be gone once the coroutine resumes. The locals it refers to
    // must outlive it.
    auto run = spawn([](HttpInviteMailer& m, bool& d, std::exception_ptr& f) -> Task<void> {
        try {
            co_await m.send(InviteMailRequest{QStringLiteral("ben@example.org"), QStringLiteral("Ana"),
                                              QStringLiteral("K7P2QX"), QStringLiteral("en"), false});
        } catch (...) {
            f = std::current_exception();
        }
        d = true;
    }(mailer, done, failure));
    // Lets the request get under way before the clock moves. The clock then goes to one second
    // short of the limit, and the last second ends the wait.
    QCoreApplication::processEvents();
    deadline.advance(HttpInviteMailer::timeout - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done); // stalled for a minute: only the deadline can end it
    deadline.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kTimeoutMs));
    try {
        std::rethrow_exception(failure);
    } catch (const PairingError& e) {
        EXPECT_EQ(e.kind(), PairingError::emailNotSent);
    } catch (...) {
        ADD_FAILURE() << "not a PairingError";
    }
}

TEST_F(OnboardingOnTheService, TwoModelsPairAndHandTheSamePairingToRunningCoupleStates) {
    // Set before finish() starts the couple states, which meet through this address at the end of
    // the test.
    qputenv("VELMARIN_LIVE_URL", cloud.wsBase().toUtf8());
    Machine ana(cloud, polls);
    Machine ben(cloud, polls);
    invite(ana, QStringLiteral("Ana"));
    const QString code = *ana.model->inviteCode();

    OnboardingModel& b = *ben.model;
    b.setName(QStringLiteral("Ben"));
    b.startJoining();
    ASSERT_TRUE(until([&] { return b.step() == OnboardingModel::Step::name; }));
    b.go(OnboardingModel::Step::notifications);
    ASSERT_EQ(b.step(), OnboardingModel::Step::join);
    // A code K7P2QX is typed as k7p-2qx, so the lookup must accept lower case and a dash.
    // toLower() makes a copy; `code` itself stays as it was.
    b.setTypedCode(code.toLower().insert(3, QStringLiteral("-")));
    b.lookUpCode();
    ASSERT_TRUE(until([&] { return !b.isWorking(); }));
    ASSERT_TRUE(b.foundInvite()) << b.error().value_or(QString()).toStdString();
    // The found invite gives the name in lower case; the finished pairing below holds it as "Ana".
    EXPECT_EQ(b.partnerName(), QStringLiteral("ana"));
    b.joinAndWait();
    ASSERT_TRUE(until([&] { return ana.model->pendingJoin().has_value(); }));
    EXPECT_TRUE(b.awaitingAnswer());
    EXPECT_EQ(ana.model->pendingJoin()->joinerName, QStringLiteral("Ben"));
    // The polls go on while the request is open, yet it is announced once.
    EXPECT_EQ(ana.notifications.posted.size(), 1);

    ana.model->approve();
    ASSERT_TRUE(until([&] { return ana.model->step() == OnboardingModel::Step::date; }));
    ASSERT_TRUE(until([&] { return b.step() == OnboardingModel::Step::login; }));
    // Copied by value, since finish() destroys both models and leaves `b` dangling.
    const Pairing anaPairing = *ana.model->pairing();
    const Pairing benPairing = *b.pairing();
    EXPECT_EQ(anaPairing.partnerId, benPairing.myId);
    EXPECT_EQ(benPairing.partnerId, anaPairing.myId);
    EXPECT_EQ(anaPairing.code, benPairing.code);
    EXPECT_EQ(anaPairing.partnerName, QStringLiteral("Ben"));
    EXPECT_EQ(benPairing.partnerName, QStringLiteral("Ana"));

    // Only Ana passes the date step; her running state must later read this date back from the
    // store.
    ana.model->storeTogetherSince();
    for (Machine* m : {&ana, &ben}) {
        m->model->go(OnboardingModel::Step::done);
        m->model->finish();
    }
    ASSERT_TRUE(ana.state && ben.state);
    EXPECT_FALSE(ana.model || ben.model);
    EXPECT_EQ(ana.state->pairing(), anaPairing);
    EXPECT_EQ(ben.state->pairing(), benPairing);
    EXPECT_TRUE(ana.state->isStarted() && ben.state->isStarted());
    EXPECT_TRUE(ana.state->togetherSince());
    // The same pair key on both sides: they meet in the same live room.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ana.state->live()->partnerHere() && ben.state->live()->partnerHere(); }, kTimeoutMs));
}

} // namespace
} // namespace vm::test
