#pragma once

// The records of the pairing handshake and its result, and the errors the user sees while
// pairing.

#include "model/json.h"
#include "platform/clock.h"
#include "platform/date.h"

#include <QByteArray>
#include <QString>

namespace vm {

// The inviter's offer.
struct Invite {
    QString inviterId;
    QString inviterName;
    QByteArray inviterKey; // raw public key, 32 bytes
    // As read back from the mailbox: when the cloud record was created.
    Date createdAt = Clock::system().now();

    friend bool operator==(const Invite&, const Invite&) = default;
    VM_JSON_RECORD(Invite)
};

// The joiner's request, one per join slot.
struct Join {
    QString joinerId;
    QString joinerName;
    QByteArray joinerKey; // raw public key, 32 bytes

    friend bool operator==(const Join&, const Join&) = default;
    VM_JSON_RECORD(Join)
};

// The result of a pairing; stored under "pairing", its presence means this machine is paired.
struct Pairing {
    enum class Role { inviter, joiner };

    QString myId;
    QString partnerId;
    QString partnerName;
    QString code; // six symbols, uppercase: the salt of the pair key
    Role role = Role::inviter;
    QByteArray partnerKey; // raw public key, 32 bytes

    friend bool operator==(const Pairing&, const Pairing&) = default;
    VM_JSON_RECORD(Pairing)
};

template <>
struct EnumNames<Pairing::Role> {
    static constexpr std::array<std::pair<Pairing::Role, const char*>, 2> table{{
        {Pairing::Role::inviter, "inviter"},
        {Pairing::Role::joiner, "joiner"},
    }};
};

// The inviter's open invite, kept by the onboarding under "pendingInvite".
struct PendingInvite {
    QString code;
    Date createdAt;

    friend bool operator==(const PendingInvite&, const PendingInvite&) = default;
    VM_JSON_RECORD(PendingInvite)
};

enum class PairingError { invalidCode, usedCode, expiredCode, declined, emailNotSent, tooManyEmails };

// The localized message the user sees.
QString errorDescription(PairingError error);

} // namespace vm
