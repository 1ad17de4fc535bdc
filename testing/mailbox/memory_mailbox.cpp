/*
 * Keeps a cloud's records in memory and lets several mailboxes, each its own account, work on them
 * under ownership rules. An operation first passes through enter(), which counts, delays and may
 * throw, and only then touches the shared MemoryCloud, so an injected failure changes nothing.
 * Past that point an operation does not suspend again, so on one thread its checks and its write
 * act as one step; there is no locking. An outbox write finds the matching subscriptions and
 * schedules their pushes on each receiver's clock.
 */
#include "testing/mailbox/memory_mailbox.h"

#include "pairing/pairing_records.h"
#include "platform/cloud_database.h"

#include <set>

namespace vm {

class MemoryCloud {
public:
    struct Record {
        Record(QString t, QVariantMap f) : type(std::move(t)), fields(std::move(f)) {}
        QString type;
        QVariantMap fields;
        // save() sets this and `created`, whatever the caller left in them. Accounts are numbered
        // from 1, so 0 is no account.
        int creator = 0;
        Date created;
    };
    // `owner` is whose outbox is watched; `account` is who receives the push.
    struct Subscription {
        int account;
        QString id;
        QString owner;
        bool badge;
    };

    std::map<QString, Record> records;
    std::map<QString, int> owners; // owner id -> the account that used it first
    std::vector<Subscription> subscriptions;
    // Not owned: a mailbox adds itself when constructed and removes itself when destroyed.
    std::set<MemoryMailbox*> mailboxes;
    int lastAccount = 0;

    // Null for an unknown name. The pointer survives the adding of other records, since std::map
    // does not move its entries, but a save under the same name changes what it points to.
    const Record* find(const QString& name) const {
        auto it = records.find(name);
        return it == records.end() ? nullptr : &it->second;
    }

    static CloudError denied(const QString& why) { return CloudError(CloudError::permissionFailure, why); }

    // An owner id belongs to the first account that uses it.
    void claim(int account, const QString& owner) {
        // emplace leaves an existing entry alone, so `it` names the first claimant either way, and
        // that account may claim again freely.
        auto [it, fresh] = owners.emplace(owner, account);
        if (!fresh && it->second != account)
            throw denied(QStringLiteral("owner id %1 belongs to another account").arg(owner));
    }

    // Overwrite (createOnly false) or create-only save by `account`, with the service's rules.
    void save(int account, const QString& name, Record record, bool createOnly, Date now,
              std::optional<QString> claimedOwner) {
        const Record* existing = find(name);
        // Tested before ownership, so a create-only save of a taken name gives alreadyExists to
        // its creator and to others alike.
        if (existing && createOnly)
            throw MailboxError(MailboxError::alreadyExists);
        if (existing && existing->creator != account)
            throw denied(QStringLiteral("%1 was created by another account").arg(name));
        // Claimed only after the record checks, so a save refused above does not tie the owner id
        // to this account. A refused claim in turn throws before anything is stored.
        if (claimedOwner)
            claim(account, *claimedOwner);
        record.creator = account;
        // An overwrite keeps the first date: a record written at 10 and again at 50 still says 10.
        record.created = existing ? existing->created : now;
        records.insert_or_assign(name, std::move(record));
    }

    // Approvals and declines come only from the account that created the invite.
    void checkInviter(int account, const QString& code) const {
        const Record* invite = find(QStringLiteral("invite-") + code);
        if (!invite)
            throw CloudError(CloudError::unknownItem, QStringLiteral("no invite %1").arg(code));
        if (invite->creator != account)
            throw denied(QStringLiteral("only the inviter may answer %1").arg(code));
    }

    // A pairing answer counts only when the invite's creator wrote it.
    const Record* fromInviter(const QString& name, const QString& code) const {
        // A record by anyone else, or one without its invite, reads as null rather than throwing,
        // so to the fetching side it looks like no answer yet.
        const Record* record = find(name);
        const Record* invite = find(QStringLiteral("invite-") + code);
        return record && invite && record->creator == invite->creator ? record : nullptr;
    }

    // An account subscribed through subscribeForPings() has two entries for the owner, so one
    // write brings it two pushes, one with the badge flag and one without. The writer's own
    // account is not left out. deliverPush() only schedules, so onPush cannot change these
    // containers while the loops run over them.
    void outboxWritten(const QString& owner) {
        for (const Subscription& s : subscriptions) {
            if (s.owner != owner)
                continue;
            for (MemoryMailbox* m : mailboxes) {
                if (m->account_ == s.account)
                    m->deliverPush(s.id, s.badge);
            }
        }
    }
};

namespace {
// A null record, a missing key and a value of another type all give none, while an empty byte
// array counts as a value. The type is tested first because QVariant would otherwise convert, for
// example a string to bytes.
std::optional<QByteArray> bytesOf(const MemoryCloud::Record* r, const QString& key) {
    if (!r)
        return std::nullopt;
    const QVariant v = r->fields.value(key);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}
std::optional<QString> stringOf(const MemoryCloud::Record* r, const QString& key) {
    if (!r)
        return std::nullopt;
    const QVariant v = r->fields.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}
} // namespace

// account_ reads cloud_, so cloud_ must stay declared before it in the class.
MemoryMailbox::MemoryMailbox(Clock& clock, std::shared_ptr<MemoryCloud> cloud)
    : clock_(clock), cloud_(cloud ? std::move(cloud) : std::make_shared<MemoryCloud>()),
      account_(++cloud_->lastAccount) {
    cloud_->mailboxes.insert(this);
}

// Clearing the flag silences pushes already waiting on the clock; leaving the set keeps
// outboxWritten() from using a dead pointer.
MemoryMailbox::~MemoryMailbox() {
    *alive_ = false;
    cloud_->mailboxes.erase(this);
}

std::optional<QVariantMap> MemoryMailbox::record(const QString& name) const {
    const auto* r = cloud_->find(name);
    return r ? std::optional(r->fields) : std::nullopt;
}

void MemoryMailbox::deliverPush(const QString& subscriptionId, bool badge) {
    // The mailbox may be gone when the timer fires, so the flag is tested before any member is
    // touched. onPush is read at that moment too, so a handler set after the write still gets the
    // push.
    clock_.schedule(0, Clock::Kind::Continuous, [this, alive = std::weak_ptr<bool>(alive_), subscriptionId, badge] {
        auto flag = alive.lock();
        if (flag && *flag && onPush)
            onPush(subscriptionId, badge);
    });
}

Task<void> MemoryMailbox::enter(Op op) {
    const int i = int(op);
    // Counted before the sleep, so a test can see a call that is still waiting.
    ++calls_[i];
    if (delays_[i] > 0)
        co_await sleep(clock_, delays_[i], Clock::Kind::Continuous);
    // Looked at only after the sleep, so a call cancelled while sleeping leaves the failure queued
    // for a later one. When calls overlap, the first to wake takes it.
    if (!failures_[i].empty()) {
        std::exception_ptr failure = failures_[i].front();
        failures_[i].pop_front();
        std::rethrow_exception(failure);
    }
}

Task<void> MemoryMailbox::putOutbox(QByteArray payload, QString owner) {
    co_await enter(Op::putOutbox);
    cloud_->save(account_, QStringLiteral("outbox-") + owner,
                 {QStringLiteral("Outbox"), {{QStringLiteral("ownerId"), owner}, {QStringLiteral("payload"), payload}}},
                 false, clock_.now(), owner);
    // Reached only if the save succeeded: a refused write pushes nothing.
    cloud_->outboxWritten(owner);
}

Task<void> MemoryMailbox::putReceipts(QByteArray payload, QString owner) {
    co_await enter(Op::putReceipts);
    // For owner "X" the record is "receipts-X" and its ownerId field "X.receipts", but the id
    // claimed is plain "X", so one claim covers both the outbox and the receipts.
    cloud_->save(account_, QStringLiteral("receipts-") + owner,
                 {QStringLiteral("Outbox"),
                  {{QStringLiteral("ownerId"), owner + QStringLiteral(".receipts")}, {QStringLiteral("payload"), payload}}},
                 false, clock_.now(), owner);
}

Task<OutboxAndReceipts> MemoryMailbox::fetchOutboxAndReceipts(QString owner) {
    co_await enter(Op::fetchOutboxAndReceipts);
    // Both lookups happen after the one delay with no suspension between them, so the pair shows
    // the cloud at a single moment.
    co_return OutboxAndReceipts{bytesOf(cloud_->find(QStringLiteral("outbox-") + owner), QStringLiteral("payload")),
                                bytesOf(cloud_->find(QStringLiteral("receipts-") + owner), QStringLiteral("payload"))};
}

Task<void> MemoryMailbox::putPhoto(QByteArray image, QString owner) {
    co_await enter(Op::putPhoto);
    cloud_->save(account_, QStringLiteral("photo-") + owner,
                 {QStringLiteral("Photo"), {{QStringLiteral("ownerId"), owner}, {QStringLiteral("image"), image}}},
                 false, clock_.now(), owner);
}

Task<std::optional<QByteArray>> MemoryMailbox::fetchPhoto(QString owner) {
    co_await enter(Op::fetchPhoto);
    co_return bytesOf(cloud_->find(QStringLiteral("photo-") + owner), QStringLiteral("image"));
}

Task<void> MemoryMailbox::putInvite(Invite invite, QString code) {
    co_await enter(Op::putInvite);
    // Create-only: a code that has an invite cannot be given another, not even by the same
    // account.
    cloud_->save(account_, QStringLiteral("invite-") + code,
                 {QStringLiteral("Invite"),
                  {{QStringLiteral("inviterId"), invite.inviterId},
                   {QStringLiteral("inviterName"), invite.inviterName},
                   {QStringLiteral("inviterKey"), invite.inviterKey}}},
                 true, clock_.now(), invite.inviterId);
}

Task<std::optional<Invite>> MemoryMailbox::fetchInvite(QString code) {
    co_await enter(Op::fetchInvite);
    const auto* r = cloud_->find(QStringLiteral("invite-") + code);
    const auto id = stringOf(r, QStringLiteral("inviterId"));
    const auto name = stringOf(r, QStringLiteral("inviterName"));
    const auto key = bytesOf(r, QStringLiteral("inviterKey"));
    // Past this test `r` is not null, because a null record yields no id. The date returned is the
    // one save() stored, not one supplied by the inviter.
    if (!id || !name || !key)
        co_return std::nullopt;
    co_return Invite{*id, *name, *key, r->created};
}

Task<void> MemoryMailbox::putJoin(Join join, QString code) {
    co_await enter(Op::putJoin);
    if (!cloud_->find(QStringLiteral("invite-") + code))
        throw CloudError(CloudError::unknownItem, QStringLiteral("no invite %1").arg(code));
    // Takes the first free slot: with 0 and 1 held by others, the join is stored in slot 2. Slots
    // fill in order and records are never removed, so an earlier join by the same joiner is met
    // before any free slot and gives alreadyExists.
    for (int slot = 0; slot < 5; ++slot) {
        const QString name = QStringLiteral("join-%1-%2").arg(code).arg(slot);
        if (const auto* held = cloud_->find(name)) {
            if (stringOf(held, QStringLiteral("joinerId")) == join.joinerId)
                throw MailboxError(MailboxError::alreadyExists);
            continue;
        }
        cloud_->save(account_, name,
                     {QStringLiteral("Join"),
                      {{QStringLiteral("joinerId"), join.joinerId},
                       {QStringLiteral("joinerName"), join.joinerName},
                       {QStringLiteral("joinerKey"), join.joinerKey}}},
                     true, clock_.now(), join.joinerId);
        co_return;
    }
    // All five slots are held by other joiners.
    throw PairingError(PairingError::usedCode);
}

// Joins come in slot order. Empty slots and records lacking a field are skipped, and a code
// without an invite gives an empty list, not an error.
Task<std::vector<Join>> MemoryMailbox::fetchJoins(QString code) {
    co_await enter(Op::fetchJoins);
    std::vector<Join> joins;
    for (int slot = 0; slot < 5; ++slot) {
        const auto* r = cloud_->find(QStringLiteral("join-%1-%2").arg(code).arg(slot));
        const auto id = stringOf(r, QStringLiteral("joinerId"));
        const auto name = stringOf(r, QStringLiteral("joinerName"));
        const auto key = bytesOf(r, QStringLiteral("joinerKey"));
        if (id && name && key)
            joins.push_back(Join{*id, *name, *key});
    }
    co_return joins;
}

Task<void> MemoryMailbox::putApproval(QString joinerId, QString code) {
    co_await enter(Op::putApproval);
    const QString name = QStringLiteral("approval-") + code;
    // The name holds only the code, so a code has one approval, and approving a second joiner
    // fails here. This test precedes the inviter check, so once an answer exists other accounts
    // also get alreadyExists.
    if (cloud_->find(name))
        throw MailboxError(MailboxError::alreadyExists);
    // Needed because save() compares creators only when a record already exists, and would let any
    // account write the first answer.
    cloud_->checkInviter(account_, code);
    // No owner id is claimed: the id here is the joiner's, already claimed by the joiner's account
    // in putJoin(), and claiming it for the inviter would be refused.
    cloud_->save(account_, name, {QStringLiteral("Approval"), {{QStringLiteral("joinerId"), joinerId}}}, true,
                 clock_.now(), std::nullopt);
}

Task<std::optional<QString>> MemoryMailbox::fetchApproval(QString code) {
    co_await enter(Op::fetchApproval);
    co_return stringOf(cloud_->fromInviter(QStringLiteral("approval-") + code, code), QStringLiteral("joinerId"));
}

Task<void> MemoryMailbox::putDecline(QString joinerId, QString code) {
    co_await enter(Op::putDecline);
    // The joiner is part of the name, so several joiners can be declined under one code. The id is
    // not among the fields; isDeclined() finds the record by building the same name.
    const QString name = QStringLiteral("decline-%1-%2").arg(code, joinerId);
    if (cloud_->find(name))
        throw MailboxError(MailboxError::alreadyExists);
    cloud_->checkInviter(account_, code);
    cloud_->save(account_, name, {QStringLiteral("Decline"), {{QStringLiteral("code"), code}}}, true,
                 clock_.now(), std::nullopt);
}

Task<bool> MemoryMailbox::isDeclined(QString joinerId, QString code) {
    co_await enter(Op::isDeclined);
    co_return cloud_->fromInviter(QStringLiteral("decline-%1-%2").arg(code, joinerId), code) != nullptr;
}

Task<bool> MemoryMailbox::isAccountAvailable() {
    try {
        co_await enter(Op::isAccountAvailable);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return false; // never fails: an injected failure reads as unavailable
    }
    co_return accountAvailable_;
}

Task<void> MemoryMailbox::subscribeForPings(QString owner) {
    try {
        co_await enter(Op::subscribeForPings);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return; // never fails: an injected failure leaves no subscription
    }
    auto& subs = cloud_->subscriptions;
    // For owner "X" this makes "outbox-X" without the badge flag and "fast-X" with it.
    for (bool badge : {false, true}) {
        const QString id = (badge ? QStringLiteral("fast-") : QStringLiteral("outbox-")) + owner;
        // Matching on account and id makes a repeated call add nothing, so pushes do not double,
        // while other accounts can hold the same ids.
        auto same = [&](const MemoryCloud::Subscription& s) { return s.account == account_ && s.id == id; };
        if (std::find_if(subs.begin(), subs.end(), same) == subs.end())
            subs.push_back({account_, id, owner, badge});
    }
}

} // namespace vm
