/*
 * Converts the pairing records to and from JSON and words the pairing errors for the user. Each
 * record's write and read must name the same keys, so a key renamed in one has to be renamed in
 * the other. The read functions fill their structs by position, so their values must follow the
 * order in which the header declares the members.
 */
#include "pairing/pairing_records.h"

#include "model/text.h"

namespace vm {

void Invite::write(json::ObjectWriter& w) const {
    w.field("inviterId", inviterId);
    w.field("inviterName", inviterName);
    w.field("inviterKey", inviterKey);
    w.field("createdAt", createdAt);
}

// The default of createdAt never applies here: the time comes from the record, and lookUpInvite
// measures the invite's age from it.
Invite Invite::read(const json::ObjectReader& r) {
    return {r.required<QString>("inviterId"), r.required<QString>("inviterName"),
            r.required<QByteArray>("inviterKey"), r.required<Date>("createdAt")};
}

void Join::write(json::ObjectWriter& w) const {
    w.field("joinerId", joinerId);
    w.field("joinerName", joinerName);
    w.field("joinerKey", joinerKey);
}

Join Join::read(const json::ObjectReader& r) {
    return {r.required<QString>("joinerId"), r.required<QString>("joinerName"), r.required<QByteArray>("joinerKey")};
}

void Pairing::write(json::ObjectWriter& w) const {
    w.field("myId", myId);
    w.field("partnerId", partnerId);
    w.field("partnerName", partnerName);
    w.field("code", code);
    w.field("role", role);
    w.field("partnerKey", partnerKey);
}

// The first four values are all strings, so two of them swapped would still compile and put, say,
// the partner's name in place of the id.
Pairing Pairing::read(const json::ObjectReader& r) {
    return {r.required<QString>("myId"),       r.required<QString>("partnerId"), r.required<QString>("partnerName"),
            r.required<QString>("code"),       r.required<Role>("role"),         r.required<QByteArray>("partnerKey")};
}

void PendingInvite::write(json::ObjectWriter& w) const {
    w.field("code", code);
    w.field("createdAt", createdAt);
}

PendingInvite PendingInvite::read(const json::ObjectReader& r) {
    return {r.required<QString>("code"), r.required<Date>("createdAt")};
}

PairingError::PairingError(Code code)
    : Error(QString::fromLatin1(errorDomain), code, errorDescription(code)), kind_(code) {}

// invalidCode serves two cases in lookUpInvite: a malformed code and a well-formed one without an
// invite.
QString errorDescription(PairingError::Code error) {
    switch (error) {
    case PairingError::invalidCode: return Texts::tr("that code doesn't look right ♡ check it and try again");
    case PairingError::usedCode: return Texts::tr("that code was already used ♡ ask your love for a new one");
    case PairingError::expiredCode: return Texts::tr("this code has expired ♡ ask your love for a new one");
    case PairingError::declined: return Texts::tr("that didn't work ♡ ask your love for a new code");
    case PairingError::emailNotSent: return Texts::tr("couldn't send the email ♡ try again, or use your mail app");
    case PairingError::tooManyEmails:
        return Texts::tr("that's a lot of invites ♡ try again in an hour, or use your mail app");
    }
    // Reached only by a value outside the enumerators, which gets an empty message.
    return {};
}

} // namespace vm
