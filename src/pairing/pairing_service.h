#pragma once

#include "mailbox/mailbox.h"
#include "pairing/pairing_records.h"
#include "platform/clock.h"
#include "platform/date.h"
#include "platform/task.h"
#include "store/local_store.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vm {

// The pairing handshake on top of the mailbox. The inviter makes an invite under a fresh
// six-symbol code and waits for a join; the joiner looks the code up, takes a join slot and
// waits for the inviter's answer; both then store the same Pairing under "pairing".
//
// Who may answer is the cloud's business: only the invite's creator can write its approval or a
// decline, and the mailbox reports only answers written by that creator. So an approval the
// joiner sees is the inviter's, and nobody else who knows the code can decline or take it.
//
// Keeps no state of its own; the waits poll every 3 s until they succeed, fail or their task is
// cancelled. Main thread; the service must outlive the tasks it hands out.
class PairingService {
public:
    // A uniform draw from [0, upperBound) of a cryptographically secure source.
    using RandomSource = std::function<quint32(quint32 upperBound)>;

    static constexpr const char* alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static constexpr int codeLength = 6;
    static constexpr int codeAttempts = 3;
    static constexpr double inviteLifetime = 86400; // s; an invite this old has expired
    static constexpr double pollInterval = 3;       // s between two polls of a wait
    static constexpr const char* myNameKey = "myName";

    // The system's secure random source (libsodium), without modulo bias.
    static quint32 systemRandom(quint32 upperBound);

    PairingService(Mailbox& mailbox, LocalStore store, Clock& clock = Clock::system(),
                   RandomSource random = &PairingService::systemRandom);

    // --- inviter ---
    // Writes an invite under a fresh code (three codes tried) and keeps the name under "myName".
    Task<QString> createInvite(QString name);
    // The first join (lowest slot) whose joiner is not excluded; polls until there is one.
    Task<Join> waitForJoin(QString code, QSet<QString> excludedJoinerIds);
    // Approves the joiner and stores the pairing. Approving the same joiner again is fine;
    // another joiner after an approval: PairingError usedCode.
    Task<Pairing> approve(Join join, QString code);
    // Declines the joiner; declining twice is fine.
    Task<void> decline(Join join, QString code);

    // --- joiner ---
    // The invite of a typed code: invalidCode (not well formed, or no such invite), expiredCode
    // (24 h old).
    Task<Invite> lookUpInvite(QString typedCode, Date now);
    // Takes a join slot (taking it twice is fine) and keeps the name under "myName".
    Task<void> join(QString typedCode, QString name);
    // Polls until the inviter approves this machine (the pairing, stored) or declines it or
    // approves someone else (PairingError declined / usedCode).
    Task<Pairing> waitForApproval(QString code, Invite invite);

    // --- the steps of the above ---
    Task<std::optional<Pairing>> checkApproval(QString code, Invite invite);
    Task<std::vector<Join>> pendingJoins(QString code, QSet<QString> excludedJoinerIds);
    QString generateCode() const;
    // ASCII letters upper-cased, without whitespace and "-"; not checked against the alphabet.
    static QString normalizeCode(const QString& typed);
    // Whether a normalized code has the code's length and only ASCII letters and digits.
    static bool isWellFormedCode(const QString& code);

private:
    Mailbox& mailbox_;
    LocalStore store_;
    Clock& clock_;
    RandomSource random_;
};

} // namespace vm
