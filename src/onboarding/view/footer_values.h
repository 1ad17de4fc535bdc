#pragma once

// What the step column shows for the model's state: which screen, and the footer's primary
// label, its enabling, whether Back is offered and what the footer's left side holds. Pure
// functions of the model, so every state can be checked without a window.

#include "onboarding/model/onboarding_model.h"

#include <QString>

#include <optional>

namespace vm {

enum class ScreenKind {
    welcome,
    icloud,
    name,
    notificationsAsk,
    notificationsOff,
    inviteCode,     // making the code, or showing it and waiting
    inviteRequest,  // a join request waits for yes or no
    joinTyping,
    joinFound,
    joinWaiting,
    date,
    login,
    done,
};

ScreenKind screenKind(const OnboardingModel& model);

struct FooterValues {
    std::optional<QString> primaryLabel; // none: no primary button
    bool canContinue = true;
    bool hasBack = false;
    bool showsSkip = false; // "Skip for Now" in place of the progress dots
};

FooterValues footerValues(const OnboardingModel& model);

// The primary action of the step (nothing while it cannot continue) and the Back action.
void runPrimaryAction(OnboardingModel& model);
void runBackAction(OnboardingModel& model);

} // namespace vm
