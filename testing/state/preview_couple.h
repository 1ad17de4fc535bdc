#pragma once

// A paired couple state on an in-memory cloud in virtual time, for the gallery, the probes and
// the benchmarks: the partner is a second account on the same cloud, whose outbox is published
// sealed with the pair key and fetched by one sync, just as it would arrive from the other
// machine. Nothing leaves the process.

#include "state/app_state.h"
#include "testing/platform/virtual_clock.h"

#include <QTemporaryDir>

#include <memory>

namespace vm {

class MemoryMailbox;

class PreviewCouple {
public:
    PreviewCouple(const QString& myName, const QString& partnerName);
    ~PreviewCouple();
    PreviewCouple(const PreviewCouple&) = delete;
    PreviewCouple& operator=(const PreviewCouple&) = delete;

    AppState& state() { return *state_; }
    VirtualClock& clock() { return clock_; }
    LocalStore& store() { return store_; }

    // The partner publishes `outbox`; the state fetches it with one sync (badges, banner and all).
    void partnerPublishes(const Outbox& outbox);

private:
    VirtualClock clock_;
    QTemporaryDir folder_;
    LocalStore store_;
    LocalStore partnerStore_;
    std::unique_ptr<Diagnostics> diagnostics_;
    std::unique_ptr<MemoryMailbox> mailbox_;
    std::unique_ptr<MemoryMailbox> partnerMailbox_;
    std::optional<SymmetricKey> key_;
    std::unique_ptr<AppState> state_;
};

} // namespace vm
