#pragma once

// The one interface through which this machine talks to the cloud. Everything above it handles
// owner ids, invite codes, small pairing records and payloads that the caller has already
// sealed; a mailbox never seals, opens or parses a payload.
//
// Record names are computed, never looked up: "outbox-" + owner, "receipts-" + owner,
// "photo-" + owner, "invite-" + code, "join-" + code + "-" + slot (0..4), "approval-" + code,
// "decline-" + code + "-" + joinerId. Outbox, receipts and photo are overwritten in place (the
// last writer wins); the pairing records are create-only. Nothing is ever deleted.
//
// Every operation but pollInterval() is a coroutine on the main thread; arguments are taken by
// value because tasks start lazily. A failing operation throws a vm::Error: MailboxError for a
// taken name, PairingError::usedCode from putJoin, and otherwise the transport's failure
// (CloudError, see platform/cloud_database.h) or vm::Cancelled.

#include "platform/error.h"
#include "platform/task.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vm {

struct Invite; // pairing/pairing_records.h
struct Join;   // pairing/pairing_records.h

// A create-only record was refused because a record of that name exists (for putJoin: this
// joiner already holds a join slot).
class MailboxError : public Error {
public:
    enum Code { alreadyExists = 1 };
    static constexpr const char* domainName = "VelmarinMailbox";

    explicit MailboxError(Code code = alreadyExists);
    Code kind() const { return static_cast<Code>(code()); }
};

// The two sealed payloads of one owner, each absent when its record does not exist (or carries
// no bytes).
struct OutboxAndReceipts {
    std::optional<QByteArray> outbox;
    std::optional<QByteArray> receipts;
    friend bool operator==(const OutboxAndReceipts&, const OutboxAndReceipts&) = default;
};

class Mailbox {
public:
    virtual ~Mailbox() = default;

    // The idle check interval of the couple state, in seconds (60 in the app).
    virtual double pollInterval() const = 0;

    // Overwrites "outbox-" + owner.
    virtual Task<void> putOutbox(QByteArray payload, QString owner) = 0;
    // Overwrites "receipts-" + owner.
    virtual Task<void> putReceipts(QByteArray payload, QString owner) = 0;
    // Reads both records of owner in one request; a missing record is none, not a failure.
    virtual Task<OutboxAndReceipts> fetchOutboxAndReceipts(QString owner) = 0;
    // Overwrites "photo-" + owner with the bytes as an asset.
    virtual Task<void> putPhoto(QByteArray image, QString owner) = 0;
    // The asset of "photo-" + owner, or none.
    virtual Task<std::optional<QByteArray>> fetchPhoto(QString owner) = 0;
    // Creates "invite-" + code; MailboxError::alreadyExists when the code is taken.
    virtual Task<void> putInvite(Invite invite, QString code) = 0;
    // The invite of code, or none (also when a field is missing). createdAt is the record's
    // creation time as the cloud reports it.
    virtual Task<std::optional<Invite>> fetchInvite(QString code) = 0;
    // Creates the first free join slot. MailboxError::alreadyExists when this joiner already
    // holds a slot; PairingError::usedCode when all five are held by others.
    virtual Task<void> putJoin(Join join, QString code) = 0;
    // The joins of code in slot order (empty or malformed slots skipped).
    virtual Task<std::vector<Join>> fetchJoins(QString code) = 0;
    // Creates "approval-" + code; MailboxError::alreadyExists when an approval exists.
    virtual Task<void> putApproval(QString joinerId, QString code) = 0;
    // The approved joiner's id, or none. Only an approval written by the invite's creator counts.
    virtual Task<std::optional<QString>> fetchApproval(QString code) = 0;
    // Creates "decline-" + code + "-" + joinerId; MailboxError::alreadyExists when it exists.
    virtual Task<void> putDecline(QString joinerId, QString code) = 0;
    // Whether joinerId was declined for code. Only a decline written by the invite's creator
    // counts.
    virtual Task<bool> isDeclined(QString joinerId, QString code) = 0;
    // Whether this install's cloud account can be used. Never fails: problems give false.
    virtual Task<bool> isAccountAvailable() = 0;
    // Asks for pushes whenever owner's outbox record is created or changed: subscriptions
    // "outbox-" + owner (silent) and "fast-" + owner (with badge). Never fails: problems are
    // logged.
    virtual Task<void> subscribeForPings(QString owner) = 0;
};

} // namespace vm
