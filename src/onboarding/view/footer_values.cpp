/*
 * Turns the onboarding model's state into a screen kind, the footer's contents for that kind, and
 * the model calls behind the two footer buttons. screenKind splits a step into several kinds where
 * optional model data calls for another screen; footerValues reads that kind, and runPrimaryAction
 * and runBackAction read both before they act. Nothing is stored between calls, so a press is
 * judged by the model as it is at that moment, not by what was last drawn.
 */
#include "onboarding/view/footer_values.h"

#include <QCoreApplication>

namespace vm {
namespace {

using Step = OnboardingModel::Step;

} // namespace

ScreenKind screenKind(const OnboardingModel& m) {
    switch (m.step()) {
    case Step::welcome: return ScreenKind::welcome;
    case Step::icloud: return ScreenKind::icloud;
    case Step::name: return ScreenKind::name;
    case Step::notifications: return m.notificationsOff() ? ScreenKind::notificationsOff : ScreenKind::notificationsAsk;
    case Step::invite: return m.pendingJoin() ? ScreenKind::inviteRequest : ScreenKind::inviteCode;
    // Join is one step with three screens: no found invite means typing, a found one means
    // confirming, and a found one with an answer awaited means waiting. joinFound and joinWaiting
    // therefore imply foundInvite(), which the view dereferences unchecked.
    case Step::join:
        if (!m.foundInvite())
            return ScreenKind::joinTyping;
        return m.awaitingAnswer() ? ScreenKind::joinWaiting : ScreenKind::joinFound;
    case Step::date: return ScreenKind::date;
    case Step::login: return ScreenKind::login;
    case Step::done: return ScreenKind::done;
    }
    return ScreenKind::welcome;
}

FooterValues footerValues(const OnboardingModel& m) {
    FooterValues f;
    const bool idle = !m.isWorking();
    switch (screenKind(m)) {
    case ScreenKind::welcome: f = {QCoreApplication::translate("vm::OnboardingView", "Get Started"), idle, false}; break;
    case ScreenKind::icloud: f = {QCoreApplication::translate("vm::OnboardingView", "Try Again"), idle, true}; break;
    // Blanks alone do not count as a name: a field holding two spaces trims to nothing and leaves
    // Continue disabled.
    case ScreenKind::name: f = {QCoreApplication::translate("vm::OnboardingView", "Continue"), !m.name().trimmed().isEmpty(), true}; break;
    case ScreenKind::notificationsAsk: f = {QCoreApplication::translate("vm::OnboardingView", "Allow Notifications"), true, true}; break;
    case ScreenKind::notificationsOff: f = {QCoreApplication::translate("vm::OnboardingView", "Ask Again"), true, true}; break;
    case ScreenKind::inviteCode:
    case ScreenKind::inviteRequest: f = {std::nullopt, true, true}; break;
    // The typed code counts as typed (untrimmed): the look-up says what is wrong with it.
    case ScreenKind::joinTyping: f = {QCoreApplication::translate("vm::OnboardingView", "Continue"), !m.typedCode().isEmpty() && idle, true}; break;
    // While the join request is on its way there is no Back: the request cannot be taken back.
    case ScreenKind::joinFound:
        f = {QCoreApplication::translate("vm::OnboardingView", "Yes, Ask to Join"), !m.typedCode().isEmpty() && idle, !m.isJoinInFlight()};
        break;
    case ScreenKind::joinWaiting: f = {std::nullopt, !m.typedCode().isEmpty() && idle, false}; break;
    case ScreenKind::date: f = {QCoreApplication::translate("vm::OnboardingView", "Continue"), true, false, true}; break;
    case ScreenKind::login: f = {QCoreApplication::translate("vm::OnboardingView", "Continue"), true, false}; break;
    case ScreenKind::done: f = {QCoreApplication::translate("vm::OnboardingView", "Done"), true, true}; break;
    }
    return f;
}

void runPrimaryAction(OnboardingModel& m) {
    const FooterValues f = footerValues(m);
    // Both tests are needed: the invite screens carry canContinue = true with no label, while
    // other screens can have a label with canContinue false.
    if (!f.primaryLabel || !f.canContinue)
        return;
    switch (screenKind(m)) {
    case ScreenKind::welcome:
    case ScreenKind::icloud: m.checkICloud(); break;
    case ScreenKind::name: m.go(Step::notifications); break;
    case ScreenKind::notificationsAsk: m.requestPermission(); break;
    case ScreenKind::notificationsOff: m.askAgain(); break;
    case ScreenKind::joinTyping: m.lookUpCode(); break;
    case ScreenKind::joinFound: m.joinAndWait(); break;
    case ScreenKind::date: m.storeTogetherSince(); break;
    case ScreenKind::login: m.go(Step::done); break;
    case ScreenKind::done: m.finish(); break;
    case ScreenKind::inviteCode:
    case ScreenKind::inviteRequest:
    case ScreenKind::joinWaiting: break;
    }
}

void runBackAction(OnboardingModel& m) {
    // This also stops Back on joinFound while the request is in flight, though the switch below
    // has a case for it.
    if (!footerValues(m).hasBack)
        return;
    switch (screenKind(m)) {
    case ScreenKind::icloud:
    case ScreenKind::name: m.backToStart(); break;
    case ScreenKind::notificationsAsk:
    case ScreenKind::notificationsOff:
    case ScreenKind::inviteCode:
    case ScreenKind::inviteRequest:
    // Back from these goes to the name step, skipping the notifications step that the name
    // screen's Continue leads to.
    case ScreenKind::joinTyping: m.go(Step::name); break;
    case ScreenKind::joinFound: m.forgetInvite(); break;
    case ScreenKind::done: m.go(Step::login); break;
    default: break;
    }
}

} // namespace vm
