// The onboarding model's invite and join roads over an in-memory cloud, in virtual time: making
// and reusing the code, the wait for a join request and its re-arming, the join notification,
// yes and no, a new code, the invite mail and the mail link, looking up, joining and waiting.

#include "testing/onboarding/onboarding_side.h"

#include "pairing/pairing_service.h"
#include "platform/cloud_database.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QUrlQuery>

namespace vm {
namespace {

using Step = OnboardingModel::Step;
using Op = MemoryMailbox::Op;

// The key the model keeps its invite under; the tests read it back, seed it with an old invite and
// overwrite it with junk.
const QString pendingKey = QStringLiteral("pendingInvite");

// Ana invites and Ben joins, each with a model of their own, on one clock and one in-memory cloud.
// inviting() has to run before found(), which needs a code that is already in the cloud.
class OnboardingRoads : public ::testing::Test {
protected:
    OnboardingRoads() {
        ana.notifications.setAuthorization(Notifications::Authorization::authorized);
        ben.notifications.setAuthorization(Notifications::Authorization::authorized);
    }

    // Ana on the invite step with a code.
    OnboardingModel& inviting() {
        // A model the test has already made is used again, so whatever was set on it before still
        // holds.
        OnboardingModel& m = ana.model ? *ana.model : ana.make();
        // The padding is there on purpose: the stored name and the mailed name are both expected
        // to be plain "Ana".
        m.setName(QStringLiteral("  Ana\n"));
        m.go(Step::invite);
        ana.settle();
        EXPECT_TRUE(m.inviteCode());
        return m;
    }

    // Ben on the join step, the code typed and looked up.
    OnboardingModel& found(const QString& code) {
        OnboardingModel& m = ben.make();
        m.setName(QStringLiteral("Ben"));
        m.startJoining();
        ben.settle();
        m.go(Step::join);
        m.setTypedCode(code);
        m.lookUpCode();
        // The look-up answers asynchronously, so the invite can be checked only after settling.
        ben.settle();
        EXPECT_TRUE(m.foundInvite());
        return m;
    }

    // Order matters: both sides are built on the clock, and Ben's takes the cloud out of Ana's
    // mailbox, so the clock comes first and Ana before Ben.
    VirtualClock clock;
    test::Side ana{clock};
    test::Side ben{clock, ana.mailbox.cloud()};
};

// --- the code -----------------------------------------------------------------------------------

TEST_F(OnboardingRoads, TheCodeIsMadeWithTheTrimmedNameKeptAndWaitedOn) {
    OnboardingModel& m = inviting();
    EXPECT_EQ(ana.mailbox.calls(Op::putInvite), 1);
    EXPECT_EQ(ana.store.defaults().string(QStringLiteral("myName")), QStringLiteral("Ana"));
    const auto pending = ana.store.load<PendingInvite>(pendingKey);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->code, *m.inviteCode());
    // Equality holds because settling passes no virtual time; the invite is stamped with the
    // moment it was made.
    EXPECT_EQ(pending->createdAt, clock.now());
    EXPECT_TRUE(m.isWaitingForJoin());
    EXPECT_FALSE(m.isCreatingInvite());
}

TEST_F(OnboardingRoads, AStoredInviteIsReusedOnlyWhileYoungerThanADayLessAMinute) {
    struct Case {
        double age;
        bool reused;
    };
    // The limit is 86400 - 60 = 86340 s: an invite aged 86339 s is reused, one of exactly 86340 s
    // is already too old.
    for (const Case& c : {Case{86339, true}, Case{86340, false}, Case{90000, false}}) {
        // The invite is dated back by the age under test, so the clock itself does not have to
        // move.
        ana.store.save(PendingInvite{QStringLiteral("KEPT23"), clock.now().adding(-c.age)}, pendingKey);
        // Calls add up over the rounds, so each case is measured against the count taken just
        // before it.
        const int made = ana.mailbox.calls(Op::putInvite);
        OnboardingModel& m = ana.make();
        m.go(Step::invite);
        ana.settle();
        EXPECT_EQ(m.inviteCode() == QStringLiteral("KEPT23"), c.reused) << c.age;
        EXPECT_EQ(ana.mailbox.calls(Op::putInvite), made + (c.reused ? 0 : 1)) << c.age;
        EXPECT_TRUE(m.isWaitingForJoin());
    }
    // Undecodable: counts as none.
    ana.store.defaults().setData(pendingKey, "not json");
    OnboardingModel& m = ana.make();
    m.go(Step::invite);
    ana.settle();
    EXPECT_NE(m.inviteCode(), QStringLiteral("KEPT23"));
    // Needed beside the check above, since having no code at all would also differ from KEPT23.
    EXPECT_TRUE(m.inviteCode());
}

TEST_F(OnboardingRoads, ACodeTheModelHoldsIsKeptOnComingBackHoweverOld) {
    OnboardingModel& m = inviting();
    const QString code = *m.inviteCode();
    m.back();
    EXPECT_EQ(m.step(), Step::name);
    ana.settle();
    EXPECT_FALSE(m.isWaitingForJoin());
    // Two days is far past the limit for a stored invite, yet the count of written invites below
    // stays at one: that limit does not apply to a code the model already holds.
    clock.advance(2 * 86400);
    m.go(Step::invite);
    ana.settle();
    EXPECT_EQ(m.inviteCode(), code);
    EXPECT_EQ(ana.mailbox.calls(Op::putInvite), 1);
    EXPECT_TRUE(m.isWaitingForJoin());
}

TEST_F(OnboardingRoads, AFailedInviteShowsItsMessageLogsNothingAndEnteringAgainRetries) {
    ana.mailbox.failNext(Op::putInvite, CloudError(4, QStringLiteral("offline")));
    OnboardingModel& m = ana.make();
    m.setName(QStringLiteral("Ana"));
    // Counted after the name is set and before the step is entered, so the difference is what
    // entering the step logs.
    const int lines = ana.log.lines().size();
    m.go(Step::invite);
    ana.settle();
    EXPECT_FALSE(m.inviteCode());
    EXPECT_EQ(m.error(), QStringLiteral("Couldn't create an invite. Try again."));
    EXPECT_EQ(ana.log.lines().size(), lines + 1); // the step change only
    // The model is on the invite step already; entering it once more is what starts another try,
    // and the success also clears the error.
    m.go(Step::invite);
    ana.settle();
    EXPECT_TRUE(m.inviteCode());
    EXPECT_FALSE(m.error());
}

// Entering the step twice while the first invite is still being written made two codes, the
// second replacing the first, which may already be on screen or mailed.
TEST_F(OnboardingRoads, OneInviteIsMadeAtATimeAndItsCodeShared) {
    // The write takes 2 s. At 1 s both a second entry and newCode() arrive while it is still
    // running, and neither may start another; by 6 s it is done, with one write and one change
    // signal.
    ana.mailbox.setDelay(Op::putInvite, 2);
    OnboardingModel& m = ana.make();
    m.setName(QStringLiteral("Ana"));
    QSignalSpy codes(&m, &OnboardingModel::inviteCodeChanged);
    m.go(Step::invite);
    EXPECT_TRUE(m.isCreatingInvite());
    clock.advance(1);
    m.go(Step::invite);
    m.newCode();
    clock.advance(5);
    EXPECT_EQ(ana.mailbox.calls(Op::putInvite), 1);
    EXPECT_EQ(codes.count(), 1);
    ASSERT_TRUE(m.inviteCode());
    // The stored code must be the one on screen, or a restart would bring back a code nobody was
    // given.
    EXPECT_EQ(ana.store.load<PendingInvite>(pendingKey)->code, *m.inviteCode());
    EXPECT_FALSE(m.isCreatingInvite());
}

// --- the wait, the request, yes and no ----------------------------------------------------------

TEST_F(OnboardingRoads, AJoinRequestIsShownAnnouncedAndBroughtToTheFront) {
    OnboardingModel& m = inviting();
    int attention = 0;
    m.setOnAttention([&] { ++attention; });
    OnboardingModel& b = found(*m.inviteCode());
    b.joinAndWait();
    ben.settle();
    // Ben's request is in the cloud by now, but Ana learns of it by polling, so one interval has
    // to pass.
    clock.advance(PairingService::pollInterval);
    ASSERT_TRUE(m.pendingJoin());
    EXPECT_EQ(m.pendingJoin()->joinerName, QStringLiteral("Ben"));
    EXPECT_EQ(attention, 1);
    ASSERT_EQ(ana.notifications.posted.size(), 1);
    const Notifications::Request& note = ana.notifications.posted.first();
    EXPECT_EQ(note.identifier, QStringLiteral("velmarin.join"));
    EXPECT_EQ(note.title, QStringLiteral("Ben wants to join ♡"));
    EXPECT_EQ(note.body, QStringLiteral("Open Velmarin and say yes."));
    EXPECT_TRUE(note.sound);
    // The wait ends once a request is found; it is then up to the user to say yes or no.
    EXPECT_FALSE(m.isWaitingForJoin());
}

TEST_F(OnboardingRoads, YesPairsBothAndMovesEachOn) {
    OnboardingModel& m = inviting();
    OnboardingModel& b = found(*m.inviteCode());
    b.joinAndWait();
    // The shared clock drives both sides: within this one interval Ben's request is written and
    // Ana's poll reads it.
    clock.advance(PairingService::pollInterval);
    ASSERT_TRUE(m.pendingJoin());
    m.approve();
    ana.settle();
    EXPECT_EQ(m.step(), Step::date);
    EXPECT_FALSE(m.pendingJoin());
    // Pairing uses the invite up, so the stored copy goes and cannot be offered again.
    EXPECT_FALSE(ana.store.load<PendingInvite>(pendingKey));
    ASSERT_TRUE(m.pairing());
    // Partner names are lowercased in the model, although Ben typed "Ben" and the join request
    // shows it that way.
    EXPECT_EQ(m.partnerName(), QStringLiteral("ben"));
    EXPECT_TRUE(ana.logged(QStringLiteral("onboarding: approve join took 0 ms")));

    // Ben hears of the yes through a poll of his own, which takes another interval after Ana's
    // approval.
    clock.advance(PairingService::pollInterval);
    EXPECT_EQ(b.step(), Step::login);
    EXPECT_FALSE(b.awaitingAnswer());
    EXPECT_FALSE(b.isWorking());
    ASSERT_TRUE(b.pairing());
    EXPECT_EQ(b.pairing()->role, Pairing::Role::joiner);
    EXPECT_EQ(b.partnerName(), QStringLiteral("ana"));
    EXPECT_EQ(b.pairing()->code, m.pairing()->code);
    EXPECT_EQ(b.progressSteps().size(), 6);
}

TEST_F(OnboardingRoads, NoTellsTheJoinerAndTheNextWaitPassesOverThem) {
    OnboardingModel& m = inviting();
    OnboardingModel& b = found(*m.inviteCode());
    b.joinAndWait();
    clock.advance(PairingService::pollInterval);
    ASSERT_TRUE(m.pendingJoin());
    // Taken before decline(), which clears the pending join and the id with it.
    const QString benId = m.pendingJoin()->joinerId;
    m.decline();
    ana.settle();
    EXPECT_FALSE(m.pendingJoin());
    EXPECT_TRUE(m.declined().contains(benId));
    // Saying no starts the wait again on the same code, so someone else can still join with it.
    EXPECT_TRUE(m.isWaitingForJoin());
    // Three intervals give the new wait several reads of the slot, each of which has to skip the
    // declined id.
    clock.advance(3 * PairingService::pollInterval);
    EXPECT_FALSE(m.pendingJoin()); // Ben's request is still in its slot, passed over

    // The refusal leaves Ben on the join step with his typed code in place, but the looked-up
    // invite is dropped, so he has to look a code up again before joining.
    EXPECT_EQ(b.step(), Step::join);
    EXPECT_FALSE(b.foundInvite());
    EXPECT_FALSE(b.awaitingAnswer());
    EXPECT_EQ(b.error(), QStringLiteral("that didn't work ♡ ask your love for a new code"));
    EXPECT_EQ(b.typedCode(), *m.inviteCode());

    // A new code forgets who was declined, the sent address and the old request.
    m.newCode();
    ana.settle();
    EXPECT_TRUE(m.declined().isEmpty());
    EXPECT_FALSE(m.inviteSentTo());
    EXPECT_EQ(ana.store.load<PendingInvite>(pendingKey)->code, *m.inviteCode());
}

// The wait for a join request used to end silently on a cloud failure while the screen kept
// saying it was waiting.
TEST_F(OnboardingRoads, AFailedWaitIsArmedAgainWithABoundedBackOffWhileTheCodeIsShown) {
    OnboardingModel& m = inviting();
    // Each queued failure is used up by one read, so the first six reads fail and the seventh gets
    // through.
    for (int i = 0; i < 6; ++i)
        ana.mailbox.failNext(Op::fetchJoins, CloudError(4, QStringLiteral("offline")));
    clock.advance(PairingService::pollInterval); // the first failure
    EXPECT_TRUE(ana.logged(QStringLiteral("onboarding: wait for a join request FAILED: VelmarinCloud 4: offline; "
                                          "waiting again in 3 s")));
    EXPECT_TRUE(m.isWaitingForJoin());
    // 3, 6, 12, 24, 48 s between the next failures; then 60 s at most.
    clock.advance(3 + 6 + 12 + 24 + 48);
    // The pause doubles from 3 s, so the five pauses add up to 93 s and lead to the sixth failure.
    // Doubling 48 would give 96 s, which the limit cuts to 60.
    EXPECT_TRUE(ana.logged(QStringLiteral("waiting again in 60 s")));
    EXPECT_EQ(ana.linesContaining(QStringLiteral("wait for a join request FAILED")), 6);

    // The cloud is back: Ben's request still arrives.
    OnboardingModel& b = found(*m.inviteCode());
    b.joinAndWait();
    // The sixth failure has just happened, so up to the full 60 s pause may pass before the next
    // read; the extra interval leaves room for that read to find the request.
    clock.advance(60 + PairingService::pollInterval);
    ASSERT_TRUE(m.pendingJoin());

}

// A code made after the user went Back is still waited on; off the invite step a failed read
// ends that wait for good, with a line.
TEST_F(OnboardingRoads, OffTheInviteStepAFailedWaitEnds) {
    // The slow write lets back() come in while the invite is still being made, so the code arrives
    // when the invite step is no longer shown.
    ana.mailbox.setDelay(Op::putInvite, 2);
    OnboardingModel& m = ana.make();
    m.setName(QStringLiteral("Ana"));
    m.go(Step::invite);
    m.back();
    clock.advance(2);
    ASSERT_TRUE(m.inviteCode());
    EXPECT_TRUE(m.isWaitingForJoin());
    // Queued only once the wait is running, so the wait's next read is the one that fails.
    ana.mailbox.failNext(Op::fetchJoins, CloudError(4, QStringLiteral("offline")));
    clock.advance(PairingService::pollInterval);
    EXPECT_TRUE(ana.logged(QStringLiteral("onboarding: wait for a join request FAILED: VelmarinCloud 4: offline")));
    EXPECT_FALSE(m.isWaitingForJoin());
    // Entering the step again starts a new wait on the same code.
    const QString code = *m.inviteCode();
    m.go(Step::invite);
    ana.settle();
    EXPECT_TRUE(m.isWaitingForJoin());
    EXPECT_EQ(m.inviteCode(), code);
}

TEST_F(OnboardingRoads, LeavingTheStepEndsTheWait) {
    OnboardingModel& m = inviting();
    ASSERT_TRUE(m.isWaitingForJoin());
    m.back();
    ana.settle();
    EXPECT_FALSE(m.isWaitingForJoin());
    // Read after settling, when the wait has ended. The polls are 3 s apart, so 30 s would show
    // about ten more reads if it were still alive.
    const int reads = ana.mailbox.calls(Op::fetchJoins);
    clock.advance(30);
    EXPECT_EQ(ana.mailbox.calls(Op::fetchJoins), reads);
}

// A request for the old code that came in while a new one was being made would have been
// approved under the new code: a pairing the joiner never hears of.
TEST_F(OnboardingRoads, ANewCodeGivesUpTheOldCodesWaitAtOnce) {
    OnboardingModel& m = inviting();
    const QString old = *m.inviteCode();
    // Ten seconds keep the new invite unfinished while Ben looks up the old code, which is still
    // in the cloud, and sends his request for it.
    ana.mailbox.setDelay(Op::putInvite, 10);
    m.newCode();
    // Checked without settling: the old wait has to be given up inside newCode() itself, not when
    // the new code arrives.
    EXPECT_FALSE(m.isWaitingForJoin());
    OnboardingModel& b = found(old);
    b.joinAndWait();
    clock.advance(10);
    ASSERT_TRUE(m.inviteCode());
    EXPECT_NE(*m.inviteCode(), old);
    // Two intervals let the new code's wait poll; the request made for the old code must not turn
    // up there.
    clock.advance(2 * PairingService::pollInterval);
    EXPECT_FALSE(m.pendingJoin());
}

// --- sharing the code ---------------------------------------------------------------------------

TEST_F(OnboardingRoads, CanSendInviteWantsAnAtAndADotAndNoOperationRunning) {
    OnboardingModel& m = inviting();
    struct Case {
        const char* address;
        bool can;
    };
    // The rule is loose: "@." passes because it holds both characters, while "ben@example" lacks
    // the dot and "ben.example.org" the at sign. Outer spaces do no harm, as the address is
    // trimmed when it is sent.
    for (const Case& c : {Case{"ben@example.org", true}, Case{"  ben@example.org  ", true}, Case{"@.", true},
                          Case{"ben@example", false}, Case{"ben.example.org", false}, Case{"", false}}) {
        m.setPartnerEmail(QString::fromUtf8(c.address));
        EXPECT_EQ(m.canSendInvite(), c.can) << c.address;
    }
    m.setPartnerEmail(QStringLiteral("ben@example.org"));
    // With a 1 s delay the first mail is still on its way at the second press, so the guard
    // against a second send is put to the test.
    ana.mailer.delay = 1;
    m.sendInviteEmail();
    EXPECT_FALSE(m.canSendInvite());
    m.sendInviteEmail(); // ignored while the first runs
    clock.advance(1);
    EXPECT_EQ(ana.mailer.sent.size(), 1);
}

TEST_F(OnboardingRoads, TheInviteMailCarriesTheTrimmedValuesAndEachAnswerItsOutcome) {
    OnboardingModel& m = inviting();
    m.setPartnerEmail(QStringLiteral(" ben@example.org\n"));
    m.sendInviteEmail();
    ana.settle();
    ASSERT_EQ(ana.mailer.sent.size(), 1);
    const InviteMailRequest sent = ana.mailer.sent.first();
    // The whole request is compared, so a stray space or newline in the name or address would fail
    // here.
    EXPECT_EQ(sent, (InviteMailRequest{QStringLiteral("ben@example.org"), QStringLiteral("Ana"), *m.inviteCode(),
                                        QStringLiteral("en"), false}));
    EXPECT_EQ(m.inviteSentTo(), QStringLiteral("ben@example.org"));
    EXPECT_TRUE(ana.logged(QStringLiteral("onboarding: send invite email took 0 ms")));

    // A failed send keeps the last address and shows the error's text.
    struct Case {
        PairingError::Code code;
        const char* message;
    };
    for (const Case& c : {Case{PairingError::tooManyEmails, "that's a lot of invites ♡ try again in an hour, or use your mail app"},
                          Case{PairingError::emailNotSent, "couldn't send the email ♡ try again, or use your mail app"}}) {
        // The mailer throws this on every send until it is set back to null below, so each round
        // sets its own error.
        ana.mailer.failure = std::make_exception_ptr(PairingError(c.code));
        m.setPartnerEmail(QStringLiteral("cat@example.org"));
        m.sendInviteEmail();
        ana.settle();
        EXPECT_EQ(m.error(), QString::fromUtf8(c.message));
        EXPECT_EQ(m.inviteSentTo(), QStringLiteral("ben@example.org"));
    }
    // The next success replaces it; only a new code clears it.
    ana.mailer.failure = nullptr;
    m.sendInviteEmail();
    ana.settle();
    EXPECT_EQ(m.inviteSentTo(), QStringLiteral("cat@example.org"));
    m.newCode();
    // No settling first: the old address goes as soon as a new code is asked for, since it
    // belonged to the old one.
    EXPECT_FALSE(m.inviteSentTo());
}

TEST_F(OnboardingRoads, TheMailLinkCarriesTheSubjectAndTheBodyEncoded) {
    OnboardingModel& m = ana.make();
    m.useMailApp();
    EXPECT_TRUE(ana.opened.isEmpty()); // no code yet
    // These characters have a meaning of their own in a link: an unescaped & or = would split the
    // body, and a # would cut it off.
    m.setName(QStringLiteral("Ana & Co + =#?"));
    m.go(Step::invite);
    ana.settle();
    m.useMailApp();
    ASSERT_EQ(ana.opened.size(), 1);
    const QUrl link = ana.opened.first();
    EXPECT_EQ(link.scheme(), QStringLiteral("mailto"));
    // No recipient is filled in; the user picks one in the mail app.
    EXPECT_TRUE(link.path().isEmpty());
    const QUrlQuery query(link);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Exactly two items shows that the & and = in the name were escaped, as either would otherwise
    // be read as query syntax.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, QStringLiteral("subject"));
    EXPECT_EQ(items[0].second, QStringLiteral("I planned a surprise for you ♡"));
    EXPECT_EQ(items[1].first, QStringLiteral("body"));
    const QString code = *m.inviteCode();
    EXPECT_EQ(items[1].second,
              QStringLiteral("Ana & Co + =#? planned a surprise for you, sweetheart ♡\n\n"
                             "A little place at the top of your screen where things from both of us arrive.\n\n"
                             "1. Download Velmarin: https://velmarin.app/download\n"
                             "2. Open it, choose \"I Have an Invite Code\" and type: ") +
                  code + QStringLiteral("\n\nThe code works for 24 hours.\n\nlove, Ana & Co + =#?"));
    // Spaces have to be percent-encoded. A plus sign would not do, since QUrlQuery leaves it a
    // plus when decoding, and the body compared above would not match.
    EXPECT_FALSE(link.toString(QUrl::FullyEncoded).contains(u' '));
}

TEST_F(OnboardingRoads, CopyCodePutsTheCodeOnTheClipboard) {
    OnboardingModel& m = inviting();
    m.copyCode();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *m.inviteCode());
}

// --- the joiner ---------------------------------------------------------------------------------

TEST_F(OnboardingRoads, LookingUpPassesTheCodeAsTypedAndNamesWhatWentWrong) {
    OnboardingModel& m = inviting();
    const QString code = *m.inviteCode();
    struct Case {
        QString typed;
        bool found;
        const char* message;
    };
    // A code such as KEPT23 becomes "kep - T23": lower case in part, with a dash and spaces in the
    // middle. The look-up has to accept it, while the field keeps the text exactly as typed.
    const QString spaced = code.left(3).toLower() + QStringLiteral(" - ") + code.mid(3);
    for (const Case& c : {Case{spaced, true, ""}, Case{QStringLiteral("   "), false,
                                                       "that code doesn't look right ♡ check it and try again"}}) {
        OnboardingModel& b = ben.make();
        b.startJoining();
        ben.settle();
        b.go(Step::join);
        b.setTypedCode(c.typed);
        b.lookUpCode();
        ben.settle();
        EXPECT_EQ(b.foundInvite().has_value(), c.found);
        // With no error, value_or() gives an empty string, which equals the empty message of the
        // case that succeeds.
        EXPECT_EQ(b.error().value_or(QString()), QString::fromUtf8(c.message));
        EXPECT_EQ(b.typedCode(), c.typed);
    }
    m.back(); // a day of polls would only cost time
    // The clock moves by exactly the lifetime since the code was made, so an invite of just that
    // age already counts as expired.
    clock.advance(PairingService::inviteLifetime);
    OnboardingModel& late = ben.make();
    late.setTypedCode(code);
    late.lookUpCode();
    ben.settle();
    EXPECT_FALSE(late.foundInvite());
    EXPECT_EQ(late.error(), QStringLiteral("this code has expired ♡ ask your love for a new one"));
}

TEST_F(OnboardingRoads, AFailedJoinKeepsTheInviteAFailedWaitForgetsIt) {
    OnboardingModel& m = inviting();
    OnboardingModel& b = found(*m.inviteCode());
    // The failure is queued on Ben's own mailbox and hits the sending of the request, before any
    // wait has begun.
    ben.mailbox.failNext(Op::putJoin, CloudError(4, QStringLiteral("offline")));
    b.joinAndWait();
    ben.settle();
    EXPECT_TRUE(b.foundInvite());
    EXPECT_FALSE(b.awaitingAnswer());
    EXPECT_FALSE(b.isJoinInFlight());
    EXPECT_EQ(b.error(), QStringLiteral("Something went wrong. Try again."));
    EXPECT_TRUE(b.canGoBack());

    // No second look-up is needed, since the failed send left the invite in place.
    b.joinAndWait();
    ben.settle();
    EXPECT_TRUE(b.awaitingAnswer());
    // This time the request is out and the read for an answer fails. Unlike Ana's wait on the
    // invite step, Ben's is not armed again: it ends, and the invite goes with it.
    ben.mailbox.failNext(Op::fetchApproval, CloudError(4, QStringLiteral("offline")));
    clock.advance(PairingService::pollInterval);
    EXPECT_FALSE(b.foundInvite());
    EXPECT_FALSE(b.awaitingAnswer());
    EXPECT_EQ(b.error(), QStringLiteral("Something went wrong. Try again."));
    // The 3000 ms are the one poll interval that passed after joinAndWait(); settling added
    // nothing.
    EXPECT_TRUE(ben.logged(QStringLiteral("onboarding: join and wait for yes FAILED after 3000 ms: VelmarinCloud 4: offline")));
}

// Back while the request was being sent forgot the invite, and the model then waited for an
// approval behind a screen asking for the code.
TEST_F(OnboardingRoads, NoBackWhileTheJoinIsWorking) {
    OnboardingModel& m = inviting();
    OnboardingModel& b = found(*m.inviteCode());
    EXPECT_TRUE(b.canGoBack());
    // The delay opens up the first of two phases. While the request is being sent, the join is in
    // flight but no answer is awaited yet; after 2 s both hold, and going back is refused in
    // either.
    ben.mailbox.setDelay(Op::putJoin, 2);
    b.joinAndWait();
    EXPECT_TRUE(b.isJoinInFlight());
    EXPECT_FALSE(b.awaitingAnswer());
    EXPECT_FALSE(b.canGoBack());
    // Both are called although canGoBack() is false, since the model itself has to refuse and not
    // rely on a disabled button.
    b.back();
    b.forgetInvite();
    EXPECT_TRUE(b.foundInvite());
    EXPECT_EQ(b.step(), Step::join);
    clock.advance(2);
    EXPECT_TRUE(b.awaitingAnswer());
    EXPECT_FALSE(b.canGoBack());
    b.joinAndWait(); // a second press while in flight does nothing
    EXPECT_EQ(ben.mailbox.calls(Op::putJoin), 1);
    // One interval brings the request to Ana, and after her yes a second one brings the answer to
    // Ben, which ends the flight and moves him on.
    clock.advance(PairingService::pollInterval);
    m.approve();
    clock.advance(PairingService::pollInterval);
    EXPECT_EQ(b.step(), Step::login);
    EXPECT_FALSE(b.isJoinInFlight());
}

} // namespace
} // namespace vm
