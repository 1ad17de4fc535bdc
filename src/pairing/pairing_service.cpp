#include "pairing/pairing_service.h"

#include "platform/crypto.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vm {

quint32 PairingService::systemRandom(quint32 upperBound) {
    crypto::initialize();
    // Rejection sampling inside: uniform for any bound.
    return randombytes_uniform(upperBound);
}

PairingService::PairingService(Mailbox& mailbox, LocalStore store, Clock& clock, RandomSource random)
    : mailbox_(mailbox), store_(std::move(store)), clock_(clock), random_(std::move(random)) {}

QString PairingService::generateCode() const {
    const auto symbols = static_cast<quint32>(std::strlen(alphabet));
    QString code;
    code.reserve(codeLength);
    for (int i = 0; i < codeLength; ++i) {
        const quint32 index = random_(symbols);
        if (index >= symbols)
            throw std::out_of_range("random source out of range");
        code += QLatin1Char(alphabet[index]);
    }
    return code;
}

QString PairingService::normalizeCode(const QString& typed) {
    // Only ASCII letters are raised: a full upper-casing would turn "ß" into "SS" and let a
    // typed code that can't be one pass as a well-formed one.
    QString code;
    code.reserve(typed.size());
    for (QChar c : typed) {
        if (c.isSpace() || c == u'-')
            continue;
        code += (c >= u'a' && c <= u'z') ? QChar(c.unicode() - u'a' + u'A') : c;
    }
    return code;
}

bool PairingService::isWellFormedCode(const QString& code) {
    return code.size() == codeLength && std::all_of(code.begin(), code.end(), [](QChar c) {
               return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
           });
}

Task<QString> PairingService::createInvite(QString name) {
    const QByteArray publicKey = (co_await store_.loadPrivateKey()).publicKey();
    const Invite invite{store_.myId(), name, publicKey, clock_.now()};
    QString code;
    for (int attempt = 1;; ++attempt) {
        code = generateCode();
        try {
            co_await mailbox_.putInvite(invite, code);
            break;
        } catch (const MailboxError&) {
            // The code is taken: try another, a few times.
            if (attempt == codeAttempts)
                throw;
        }
    }
    store_.defaults().setString(QString::fromLatin1(myNameKey), name);
    co_return code;
}

Task<std::vector<Join>> PairingService::pendingJoins(QString code, QSet<QString> excludedJoinerIds) {
    std::vector<Join> joins = co_await mailbox_.fetchJoins(code);
    std::erase_if(joins, [&](const Join& j) { return excludedJoinerIds.contains(j.joinerId); });
    co_return joins;
}

Task<Join> PairingService::waitForJoin(QString code, QSet<QString> excludedJoinerIds) {
    for (;;) {
        std::vector<Join> joins = co_await pendingJoins(code, excludedJoinerIds);
        if (!joins.empty())
            co_return joins.front();
        co_await sleep(clock_, pollInterval, Clock::Kind::Continuous);
    }
}

Task<Pairing> PairingService::approve(Join join, QString code) {
    bool approved = true;
    try {
        co_await mailbox_.putApproval(join.joinerId, code);
    } catch (const MailboxError&) {
        approved = false;
    }
    if (!approved) {
        // An approval exists. The mailbox reports only one that this invite's creator wrote; a
        // repeat is fine for that creator alone, so nobody else ends up with this pairing.
        const std::optional<QString> approvedId = co_await mailbox_.fetchApproval(code);
        if (approvedId != join.joinerId)
            throw PairingError(PairingError::usedCode);
        const std::optional<Invite> invite = co_await mailbox_.fetchInvite(code);
        if (!invite || invite->inviterId != store_.myId())
            throw PairingError(PairingError::usedCode);
    }
    const Pairing pairing{store_.myId(), join.joinerId, join.joinerName,
                          code,          Pairing::Role::inviter, join.joinerKey};
    store_.save(pairing, QString::fromLatin1(LocalStore::Key::pairing));
    co_return pairing;
}

Task<void> PairingService::decline(Join join, QString code) {
    try {
        co_await mailbox_.putDecline(join.joinerId, code);
    } catch (const MailboxError&) {
        // Declined already.
    }
}

Task<Invite> PairingService::lookUpInvite(QString typedCode, Date now) {
    const QString code = normalizeCode(typedCode);
    // A code that can't name a record is no code: the cloud is not asked.
    if (!isWellFormedCode(code))
        throw PairingError(PairingError::invalidCode);
    const std::optional<Invite> invite = co_await mailbox_.fetchInvite(code);
    if (!invite)
        throw PairingError(PairingError::invalidCode);
    // A creation time in this machine's future counts as valid.
    if (now.since(invite->createdAt) >= inviteLifetime)
        throw PairingError(PairingError::expiredCode);
    co_return *invite;
}

Task<void> PairingService::join(QString typedCode, QString name) {
    const QString code = normalizeCode(typedCode);
    // Again, so an invite that expired or vanished since it was shown fails here.
    co_await lookUpInvite(code, clock_.now());
    const QByteArray publicKey = (co_await store_.loadPrivateKey()).publicKey();
    const Join request{store_.myId(), name, publicKey};
    try {
        co_await mailbox_.putJoin(request, code);
    } catch (const MailboxError&) {
        // This machine holds a slot already.
    }
    store_.defaults().setString(QString::fromLatin1(myNameKey), name);
}

Task<std::optional<Pairing>> PairingService::checkApproval(QString code, Invite invite) {
    const QString normalized = normalizeCode(code);
    const QString myId = store_.myId();
    // Only an answer written by the invite's creator reaches us (see the class comment).
    const std::optional<QString> approvedId = co_await mailbox_.fetchApproval(normalized);
    if (approvedId == myId) {
        const Pairing pairing{myId,       invite.inviterId,       invite.inviterName,
                              normalized, Pairing::Role::joiner, invite.inviterKey};
        store_.save(pairing, QString::fromLatin1(LocalStore::Key::pairing));
        co_return pairing;
    }
    if (approvedId)
        throw PairingError(PairingError::usedCode);
    if (co_await mailbox_.isDeclined(myId, normalized))
        throw PairingError(PairingError::declined);
    co_return std::nullopt;
}

Task<Pairing> PairingService::waitForApproval(QString code, Invite invite) {
    for (;;) {
        if (std::optional<Pairing> pairing = co_await checkApproval(code, invite))
            co_return *pairing;
        co_await sleep(clock_, pollInterval, Clock::Kind::Continuous);
    }
}

} // namespace vm
