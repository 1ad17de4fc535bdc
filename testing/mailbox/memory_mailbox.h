#pragma once

// An in-memory Mailbox for tests, with the cloud's semantics: records by name, overwrite vs
// create-only, five join slots, ownership (only the account that created a record may overwrite
// it; an owner id belongs to the first account that uses it; only the invite's creator may
// approve or decline it) and subscriptions that push when the subscribed owner's outbox is
// written.
//
// Accounts. Each MemoryMailbox is one account (one install). Two machines on one cloud:
//
//     vm::VirtualClock clock;
//     vm::MemoryMailbox me(clock);
//     vm::MemoryMailbox partner(clock, me.cloud());     // another account, same records
//
// Test controls (all per mailbox, i.e. per account; Op names the operation):
//
//   failNext(op, error)   the next call of op throws `error` (any exception type, normally a
//                         vm::Error such as CloudError(4, ...)) after its delay, changing
//                         nothing. Calls queue up: failNext twice fails the next two calls.
//   setDelay(op, s)       every call of op first sleeps `s` seconds on the clock (Continuous
//   setDelay(s)           kind), so a test advances the VirtualClock to let it finish; the
//                         call is cancellable during the sleep. setDelay(s) sets every op.
//   calls(op)             how many times op was called (counted on entry, failures included).
//   onPush                called with the subscription id and its badge flag ("outbox-X"
//                         false, "fast-X" true) for every subscription of this account (made by
//                         subscribeForPings(X)) when any account writes "outbox-X", as the push
//                         channel would (CloudPushChannel::pushed). It runs from the clock as a
//                         zero-delay timer (VirtualClock::runDue() delivers it), never inside the
//                         put. Writing "receipts-X" pushes nothing.
//   setAccountAvailable   what isAccountAvailable() answers (default true).
//   setPollInterval       what pollInterval() answers (default 60).
//
// Inspection: record(name) gives the stored fields of a record, for asserting on what was
// written; the default-constructed state of a fresh cloud is empty.

#include "mailbox/mailbox.h"
#include "platform/clock.h"

#include <QVariant>
#include <QVariantMap>

#include <array>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vm {

class MemoryCloud; // the records and subscriptions shared by the accounts of one cloud

class MemoryMailbox final : public Mailbox {
public:
    enum class Op {
        putOutbox,
        putReceipts,
        fetchOutboxAndReceipts,
        putPhoto,
        fetchPhoto,
        putInvite,
        fetchInvite,
        putJoin,
        fetchJoins,
        putApproval,
        fetchApproval,
        putDecline,
        isDeclined,
        isAccountAvailable,
        subscribeForPings,
    };
    static constexpr int opCount = int(Op::subscribeForPings) + 1;

    // A new account, on a fresh cloud of its own or on `cloud` (shared with other accounts).
    explicit MemoryMailbox(Clock& clock = Clock::system(), std::shared_ptr<MemoryCloud> cloud = {});
    ~MemoryMailbox() override;
    MemoryMailbox(const MemoryMailbox&) = delete;
    MemoryMailbox& operator=(const MemoryMailbox&) = delete;

    std::shared_ptr<MemoryCloud> cloud() const { return cloud_; }

    // --- test controls -------------------------------------------------------------------
    template <class E>
    void failNext(Op op, E error) { failures_[int(op)].push_back(std::make_exception_ptr(error)); }
    void setDelay(Op op, double seconds) { delays_[int(op)] = seconds; }
    void setDelay(double seconds) { delays_.fill(seconds); }
    int calls(Op op) const { return calls_[int(op)]; }
    std::function<void(QString subscriptionId, bool badge)> onPush;
    void setAccountAvailable(bool available) { accountAvailable_ = available; }
    void setPollInterval(double seconds) { pollInterval_ = seconds; }

    // The fields of a stored record (bytes as QByteArray, strings as QString), or none.
    std::optional<QVariantMap> record(const QString& name) const;

    // --- Mailbox ---------------------------------------------------------------------------
    double pollInterval() const override { return pollInterval_; }
    Task<void> putOutbox(QByteArray payload, QString owner) override;
    Task<void> putReceipts(QByteArray payload, QString owner) override;
    Task<OutboxAndReceipts> fetchOutboxAndReceipts(QString owner) override;
    Task<void> putPhoto(QByteArray image, QString owner) override;
    Task<std::optional<QByteArray>> fetchPhoto(QString owner) override;
    Task<void> putInvite(Invite invite, QString code) override;
    Task<std::optional<Invite>> fetchInvite(QString code) override;
    Task<void> putJoin(Join join, QString code) override;
    Task<std::vector<Join>> fetchJoins(QString code) override;
    Task<void> putApproval(QString joinerId, QString code) override;
    Task<std::optional<QString>> fetchApproval(QString code) override;
    Task<void> putDecline(QString joinerId, QString code) override;
    Task<bool> isDeclined(QString joinerId, QString code) override;
    Task<bool> isAccountAvailable() override;
    Task<void> subscribeForPings(QString owner) override;

private:
    friend class MemoryCloud;
    // Counts the call, sleeps its delay, throws its injected failure if one is queued.
    Task<void> enter(Op op);
    void deliverPush(const QString& subscriptionId, bool badge);

    Clock& clock_;
    std::shared_ptr<MemoryCloud> cloud_;
    int account_;
    std::array<int, opCount> calls_{};
    std::array<double, opCount> delays_{};
    std::array<std::deque<std::exception_ptr>, opCount> failures_;
    bool accountAvailable_ = true;
    double pollInterval_ = 60;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vm
