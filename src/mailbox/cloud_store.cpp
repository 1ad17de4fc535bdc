/*
 * Keeps a mailbox as records in a cloud database, most of them named after their owner or pairing
 * code so that a reader can ask for them by name. Mailbox writes pass through saveRecord, or
 * through insertRecord where a name already taken must be reported; reads by name turn a missing
 * record into an empty result. These primitives share withBusyRetry, which waits out a busy
 * service and tries once more. Subscriptions, the account check and the metrics query call the
 * database directly and get no such retry.
 */
#include "mailbox/cloud_store.h"

#include "model/constants.h"
#include "pairing/pairing_records.h"
#include "store/local_store.h"
#include "store/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace vm {
namespace {

// Shared by the payload records and the ping subscriptions; the two must agree, since a
// subscription names the record type it watches.
const QString outboxType = QStringLiteral("Outbox");

// Records are built outside the coroutines (g++ 12 miscompiles string literals in braced
// initializers inside coroutine bodies).
CloudRecord payloadRecord(const QString& prefix, const QString& owner, const QString& ownerId,
                          const QByteArray& payload) {
    return CloudRecord(outboxType, prefix + owner,
                      {{QStringLiteral("ownerId"), ownerId}, {QStringLiteral("payload"), payload}});
}

// The asset carries only the file's path and no data, so the file has to stay on disk until the
// save has ended. putPhoto holds it that long.
CloudRecord photoRecord(const QString& owner, const QString& file) {
    return CloudRecord(QStringLiteral("Photo"), QStringLiteral("photo-") + owner,
                      {{QStringLiteral("ownerId"), owner}, {QStringLiteral("image"), CloudAsset{file, std::nullopt}}});
}

// No creation time is written among the fields; fetchInvite takes it from the record's own created
// stamp.
CloudRecord inviteRecord(const Invite& invite, const QString& code) {
    return CloudRecord(QStringLiteral("Invite"), QStringLiteral("invite-") + code,
                      {{QStringLiteral("inviterId"), invite.inviterId},
                       {QStringLiteral("inviterName"), invite.inviterName},
                       {QStringLiteral("inviterKey"), invite.inviterKey}});
}

CloudRecord joinRecord(const Join& join, const QString& id) {
    return CloudRecord(QStringLiteral("Join"), id,
                      {{QStringLiteral("joinerId"), join.joinerId},
                       {QStringLiteral("joinerName"), join.joinerName},
                       {QStringLiteral("joinerKey"), join.joinerKey}});
}

// The name holds the code alone, so one code can have one approval, and the approved joiner is
// told by the field. A second approval for the same code fails in insertRecord.
CloudRecord approvalRecord(const QString& joinerId, const QString& code) {
    return CloudRecord(QStringLiteral("Approval"), QStringLiteral("approval-") + code,
                      {{QStringLiteral("joinerId"), joinerId}});
}

// Both the code and the joiner are in the name, so several joiners can be declined under one code:
// code 1234 and joiner u1 give decline-1234-u1.
QString declineName(const QString& code, const QString& joinerId) {
    return QStringLiteral("decline-%1-%2").arg(code, joinerId);
}

CloudRecord declineRecord(const QString& joinerId, const QString& code) {
    return CloudRecord(QStringLiteral("Decline"), declineName(code, joinerId), {{QStringLiteral("code"), code}});
}

CloudSubscription pingSubscription(const QString& id, const QString& owner, bool badge) {
    CloudSubscription subscription;
    subscription.id = id;
    subscription.recordType = outboxType;
    subscription.field = QStringLiteral("ownerId");
    subscription.value = owner;
    subscription.contentAvailable = true;
    subscription.badge = badge;
    return subscription;
}

// Removes the file however the save ends.
struct FileRemover {
    QString path;
    ~FileRemover() { QFile::remove(path); }
};

// A value outside the range of int is clamped, not wrapped: 3000000000 reads as 2147483647. A
// missing field stays nullopt, which keeps it apart from a stored 0.
std::optional<int> intField(const CloudRecord& record, const QString& key) {
    const qint64* v = record.get<qint64>(key);
    if (!v)
        return std::nullopt;
    return int(std::clamp<qint64>(*v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// Gives the shortest text that reads back as the same number, with a decimal point for whole
// values: 3 becomes 3.0 and 0.25 stays as it is. Text with an exponent, infinity and NaN get no
// suffix.
QString secondsText(double seconds) {
    QString text = QString::number(seconds, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(seconds) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

CloudStore::CloudStore(std::shared_ptr<CloudDatabase> database, double pollInterval, Diagnostics* log)
    : database_(std::move(database)), pollInterval_(pollInterval), log_(log) {}

CloudStore CloudStore::forInstall(const LocalStore& store, double pollInterval) {
    CloudDatabase::Options options;
    // The address the user enters on the onboarding's cloud step counts from the next request.
    options.baseUrlSource = [settings = store.defaults()] { return cloudURL(settings); };
    // The token is turned into text once, here, while the address above goes through a callback.
    options.token = CloudDatabase::tokenText(store.accountToken());
    return CloudStore(std::make_shared<CloudDatabase>(options), pollInterval);
}

Diagnostics& CloudStore::log() const { return log_ ? *log_ : Diagnostics::shared(); }

// The slot names are fixed, join-1234-0 to join-1234-4 for code 1234, so fetchJoins can ask for
// all of them without a search. Their number is also the limit of joiners per code. putJoin and
// fetchJoins must build the same names.
QStringList CloudStore::joinSlotIDs(const QString& code) {
    QStringList ids;
    for (int i = 0; i < 5; ++i)
        ids << QStringLiteral("join-%1-%2").arg(code).arg(i);
    return ids;
}

// --- primitives ------------------------------------------------------------------------------

// (Callers pass a named closure: g++ 12 destroys a closure temporary in a co_await operand
// twice.)
template <class T, class Attempt>
Task<T> CloudStore::withBusyRetry(Attempt attempt) {
    // The error is carried out of the handler because C++ allows no co_await inside a catch block,
    // and the wait below needs one.
    std::optional<CloudError> busy;
    try {
        co_return co_await attempt();
    } catch (const CloudError& e) {
        // An error that gives no waiting time is not a busy answer and goes straight to the
        // caller. This check is also what makes the dereference of retryAfter below valid.
        if (!e.retryAfter())
            throw;
        busy = e;
    }
    const double delay = *busy->retryAfter();
    log().log(QStringLiteral("CloudKit busy (%1); waiting %2 s").arg(busy->code()).arg(secondsText(delay)));
    // Continuous time runs on while the machine sleeps, so a wait that spans a sleep can be over
    // on waking.
    co_await sleep(database_->clock(), delay, Clock::Kind::Continuous);
    // The second attempt stands outside the try: if the service is still busy, that error reaches
    // the caller and there is no third attempt.
    co_return co_await attempt();
}

Task<void> CloudStore::saveRecord(CloudRecord record) {
    auto db = database_;
    // The closure holds its own copies of the database pointer and the record, so a second attempt
    // can send the same record again.
    auto attempt = [db, record] { return db->save(record); };
    co_await withBusyRetry<CloudRecord>(attempt);
}

Task<void> CloudStore::insertRecord(CloudRecord record) {
    auto db = database_;
    try {
        auto attempt = [db, record] { return db->insert(record); };
        co_await withBusyRetry<CloudRecord>(attempt);
        co_return;
    } catch (const CloudError& e) {
        // This code means the name is already held. It becomes a MailboxError, which putJoin
        // relies on to tell a taken slot from a failed request; other errors pass through
        // unchanged.
        if (e.code() != CloudError::serverRecordChanged)
            throw;
    }
    throw MailboxError(MailboxError::alreadyExists);
}

Task<std::optional<CloudRecord>> CloudStore::fetchRecord(QString recordName) {
    auto db = database_;
    auto attempt = [db, recordName] { return db->fetch(recordName, readTimeout); };
    try {
        co_return co_await withBusyRetry<CloudRecord>(attempt);
    } catch (const CloudError& e) {
        // A record that does not exist is an ordinary answer here, given as nullopt. Any other
        // failure is thrown, so callers can tell "not there" from "could not ask".
        if (e.code() != CloudError::unknownItem)
            throw;
    }
    co_return std::nullopt;
}

// A missing or failed record does not have to throw here: the results hold a record or an error
// for a name, and the caller decides what an error means.
Task<CloudFetchResults> CloudStore::fetchRecords(QStringList recordNames) {
    auto db = database_;
    auto attempt = [db, recordNames] { return db->fetchMany(recordNames, readTimeout); };
    co_return co_await withBusyRetry<CloudFetchResults>(attempt);
}

Task<CloudFetchResults> CloudStore::fetchJoinSlots(QString code) {
    auto db = database_;
    // No readTimeout is passed, unlike in the other fetches by name, so the default of fetchMany
    // applies.
    auto attempt = [db, ids = joinSlotIDs(code)] { return db->fetchMany(ids); };
    co_return co_await withBusyRetry<CloudFetchResults>(attempt);
}

// --- Mailbox ---------------------------------------------------------------------------------

Task<void> CloudStore::putOutbox(QByteArray payload, QString owner) {
    co_await saveRecord(payloadRecord(QStringLiteral("outbox-"), owner, owner, payload));
}

Task<void> CloudStore::putReceipts(QByteArray payload, QString owner) {
    // Receipts use the outbox record type too, but their ownerId has a suffix: for owner u1 it is
    // u1.receipts. The ping subscriptions look for the bare u1, so the two kinds of record stay
    // apart there.
    co_await saveRecord(payloadRecord(QStringLiteral("receipts-"), owner, owner + QStringLiteral(".receipts"), payload));
}

Task<OutboxAndReceipts> CloudStore::fetchOutboxAndReceipts(QString owner) {
    const QString outboxName = QStringLiteral("outbox-") + owner;
    const QString receiptsName = QStringLiteral("receipts-") + owner;
    const QStringList names{outboxName, receiptsName}; // (an init list may not span a co_await)
    // Both records come from one request, which saves a round trip.
    const CloudFetchResults results = co_await fetchRecords(names);
    auto payloadOf = [&](const QString& name) -> std::optional<QByteArray> {
        auto it = results.find(name);
        if (it == results.end())
            return std::nullopt;
        // Only a missing record reads as no payload. Any other error on either record fails the
        // whole pair, so a failed read is not taken for an empty outbox.
        if (const auto* error = std::get_if<CloudError>(&it->second)) {
            if (error->code() == CloudError::unknownItem)
                return std::nullopt;
            throw *error;
        }
        const auto* payload = std::get<CloudRecord>(it->second).get<QByteArray>(QStringLiteral("payload"));
        return payload ? std::optional(*payload) : std::nullopt;
    };
    OutboxAndReceipts pair;
    pair.outbox = payloadOf(outboxName);
    pair.receipts = payloadOf(receiptsName);
    co_return pair;
}

Task<void> CloudStore::putPhoto(QByteArray image, QString owner) {
    // A fresh UUID in the name keeps photo saves running at the same time from sharing a file.
    const QString path = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("photo-%1.bin")
                                           .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    // Set up before the file is written, so a short write cleans up as well. It lives in the
    // coroutine's frame and so lasts across the co_await of the save.
    FileRemover remover{path};
    {
        // The inner scope closes the file before the upload reads it. NewOnly refuses a path that
        // already exists, and the permissions admit the owner alone.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || file.write(image) != image.size() || !file.flush())
            throw FileError(file.error(), QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    co_await saveRecord(photoRecord(owner, path));
}

Task<std::optional<QByteArray>> CloudStore::fetchPhoto(QString owner) {
    const auto record = co_await fetchRecord(QStringLiteral("photo-") + owner);
    const CloudAsset* asset = record ? record->get<CloudAsset>(QStringLiteral("image")) : nullptr;
    if (!asset)
        co_return std::nullopt;
    // Data held in the asset itself wins over its file. An asset with neither counts as no photo,
    // while a file that is named but cannot be opened is an error.
    if (asset->data)
        co_return *asset->data;
    if (asset->file.isEmpty())
        co_return std::nullopt;
    QFile file(asset->file);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.error(), QStringLiteral("cannot read %1: %2").arg(asset->file, file.errorString()));
    co_return file.readAll();
}

Task<void> CloudStore::putInvite(Invite invite, QString code) {
    co_await insertRecord(inviteRecord(invite, code));
}

Task<std::optional<Invite>> CloudStore::fetchInvite(QString code) {
    const auto record = co_await fetchRecord(QStringLiteral("invite-") + code);
    if (!record)
        co_return std::nullopt;
    const auto* id = record->get<QString>(QStringLiteral("inviterId"));
    const auto* name = record->get<QString>(QStringLiteral("inviterName"));
    const auto* key = record->get<QByteArray>(QStringLiteral("inviterKey"));
    // An invite lacking one of its fields is treated like one that does not exist.
    if (!id || !name || !key)
        co_return std::nullopt;
    // Without a created stamp the current time stands in, so such an invite looks newly made at
    // each fetch.
    Invite invite{*id, *name, *key, record->created.value_or(database_->clock().now())};
    co_return invite;
}

// Takes the first free slot. If slot 0 belongs to another joiner and slot 1 is free, the insert
// into 0 fails, the fetch shows a different joinerId, and the insert into 1 succeeds. The insert
// itself decides who gets a slot, so two joiners racing for one cannot both take it.
Task<void> CloudStore::putJoin(Join join, QString code) {
    for (const QString& id : joinSlotIDs(code)) {
        try {
            co_await insertRecord(joinRecord(join, id));
            co_return;
        } catch (const MailboxError&) {
            // taken: whose is it?
        }
        const auto held = co_await fetchRecord(id);
        const auto* joiner = held ? held->get<QString>(QStringLiteral("joinerId")) : nullptr;
        // The same joiner asking again is told so and does not use up a second slot. A slot that
        // cannot be attributed, for instance because its record has gone since the insert, is
        // passed over.
        if (joiner && *joiner == join.joinerId)
            throw MailboxError(MailboxError::alreadyExists);
    }
    // Reached when no slot could be taken and none was seen to hold this joiner.
    throw PairingError(PairingError::usedCode);
}

Task<std::vector<Join>> CloudStore::fetchJoins(QString code) {
    const CloudFetchResults taken = co_await fetchJoinSlots(code);
    std::vector<Join> joins;
    // Goes by slot number and not by the order of the results, so the joins come out in the order
    // in which putJoin tries the slots.
    for (const QString& id : joinSlotIDs(code)) {
        auto it = taken.find(id);
        if (it == taken.end())
            continue;
        // A slot with an error is skipped whatever the error, unlike in fetchOutboxAndReceipts: an
        // empty slot is normal, and one that fails does not hide the other joins.
        const auto* record = std::get_if<CloudRecord>(&it->second);
        if (!record)
            continue;
        const auto* joinerId = record->get<QString>(QStringLiteral("joinerId"));
        const auto* name = record->get<QString>(QStringLiteral("joinerName"));
        const auto* key = record->get<QByteArray>(QStringLiteral("joinerKey"));
        if (joinerId && name && key)
            joins.push_back(Join{*joinerId, *name, *key});
    }
    co_return joins;
}

Task<void> CloudStore::putApproval(QString joinerId, QString code) {
    co_await insertRecord(approvalRecord(joinerId, code));
}

Task<std::optional<CloudRecord>> CloudStore::fetchFromInviter(QString recordName, QString code) {
    const QString inviteName = QStringLiteral("invite-") + code;
    const QStringList names{recordName, inviteName};
    // The invite is fetched along with the record because its creator is needed for the comparison
    // below.
    const CloudFetchResults results = co_await fetchRecords(names);
    // The pointers returned lead into results, which must therefore outlive them; the record is
    // copied out at the end.
    auto found = [&](const QString& name) -> const CloudRecord* {
        auto it = results.find(name);
        if (it == results.end())
            return nullptr;
        if (const auto* error = std::get_if<CloudError>(&it->second)) {
            if (error->code() == CloudError::unknownItem)
                return nullptr;
            throw *error;
        }
        return &std::get<CloudRecord>(it->second);
    };
    const CloudRecord* record = found(recordName);
    if (!record)
        co_return std::nullopt;
    // The service lets only the invite's creator write these; where it names creators, check it
    // here too, so a record planted by anyone else never approves or declines a joiner.
    const CloudRecord* invite = found(inviteName);
    // With the invite gone there is nothing to compare against, so an approval or decline that
    // still exists is not reported.
    if (!invite)
        co_return std::nullopt;
    // Two absent creators pass, but one absent and one named count as different and the record is
    // ignored.
    if ((record->creator || invite->creator) && record->creator != invite->creator)
        co_return std::nullopt;
    co_return *record;
}

Task<std::optional<QString>> CloudStore::fetchApproval(QString code) {
    const auto record = co_await fetchFromInviter(QStringLiteral("approval-") + code, code);
    const auto* joiner = record ? record->get<QString>(QStringLiteral("joinerId")) : nullptr;
    // Tells which joiner was approved, not merely that somebody was, so the caller has to compare
    // it with its own id.
    co_return joiner ? std::optional(*joiner) : std::nullopt;
}

Task<void> CloudStore::putDecline(QString joinerId, QString code) {
    co_await insertRecord(declineRecord(joinerId, code));
}

Task<bool> CloudStore::isDeclined(QString joinerId, QString code) {
    // The joiner is part of the record's name, so finding the record is the whole answer and no
    // field is read.
    co_return (co_await fetchFromInviter(declineName(code, joinerId), code))
        .has_value();
}

Task<bool> CloudStore::isAccountAvailable() {
    try {
        co_return (co_await database_->accountStatus()) == u"available";
    } catch (const Cancelled&) {
        // Cancellation has to travel on to whoever cancelled the task. Every other failure reads
        // as no account available.
        throw;
    } catch (...) {
    }
    co_return false;
}

Task<void> CloudStore::subscribeForPings(QString owner) {
    // The two subscriptions watch the same records and differ in id and badge. ensureSubscription
    // logs a failed save without throwing it, so the second is still tried when the first fails.
    co_await ensureSubscription(QStringLiteral("outbox-") + owner, owner, false);
    co_await ensureSubscription(QStringLiteral("fast-") + owner, owner, true);
}

Task<void> CloudStore::ensureSubscription(QString id, QString owner, bool badge) {
    std::optional<QString> failure;
    try {
        co_await database_->saveSubscription(pingSubscription(id, owner, badge));
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) {
        log().log(QStringLiteral("ping subscription FAILED: ") + id + QStringLiteral(": ") + *failure);
        co_return;
    }
    // The list serves only the log line below, so failing to get it does not undo or fail the
    // saved subscription.
    std::vector<CloudSubscription> listed;
    try {
        listed = co_await database_->subscriptions();
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        // an unlisted account reads as holding none
    }
    QStringList ids;
    for (const auto& s : listed)
        ids << s.id;
    // "iCloud user" is the log's wording; here it is this install's account on Velmarin's cloud.
    log().log(QStringLiteral("ping subscription saved: %1; this iCloud user has %2: %3")
                  .arg(id)
                  .arg(ids.size())
                  .arg(ids.join(QStringLiteral(", "))));
}

// --- diagnostics export ----------------------------------------------------------------------

Task<std::optional<QString>> CloudStore::fetchDiagnostics(QString owner) {
    const auto record = co_await fetchRecord(QStringLiteral("diag-") + owner);
    const auto* text = record ? record->get<QString>(QStringLiteral("text")) : nullptr;
    co_return text ? std::optional(*text) : std::nullopt;
}

Task<std::vector<Metric>> CloudStore::fetchMetrics(QString owner) {
    std::vector<Metric> metrics;
    std::optional<QString> cursor;
    // The first query goes out without a cursor, and each page's cursor asks for the next until a
    // page brings none. An error on a later page is thrown, and the metrics gathered so far are
    // lost.
    do {
        const CloudQueryPage page = co_await database_->query(QStringLiteral("Metric"), QStringLiteral("ownerId"),
                                                              owner, cursor);
        for (const CloudRecord& record : page.records) {
            if (auto metric = metricFromRecord(record))
                metrics.push_back(std::move(*metric));
        }
        cursor = page.cursor;
    } while (cursor);
    // Sorted after the last page, since the order must hold across pages. The sort is stable, so
    // metrics with equal times keep the order in which they arrived.
    std::stable_sort(metrics.begin(), metrics.end(),
                     [](const Metric& a, const Metric& b) { return a.at < b.at; });
    co_return metrics;
}

std::optional<Metric> metricFromRecord(const CloudRecord& record) {
    const auto* kindText = record.get<QString>(QStringLiteral("kind"));
    const auto* name = record.get<QString>(QStringLiteral("name"));
    const auto kind = kindText ? Metric::kindFromRaw(*kindText) : std::nullopt;
    // Only the kind and the name are required; an unknown kind drops the record too. The fields
    // below fall back to defaults.
    if (!kind || !name)
        return std::nullopt;
    Metric metric;
    metric.kind = *kind;
    metric.name = *name;
    const auto* at = record.get<Date>(QStringLiteral("measuredAt"));
    // A metric without a time sorts ahead of the dated ones in fetchMetrics.
    metric.at = at ? *at : Date::distantPast();
    const auto* owner = record.get<QString>(QStringLiteral("ownerId"));
    metric.owner = owner ? *owner : QString();
    const auto* ms = record.get<double>(QStringLiteral("ms"));
    metric.ms = ms ? *ms : 0;
    metric.frames = intField(record, QStringLiteral("frames"));
    metric.dropped = intField(record, QStringLiteral("dropped"));
    const auto* detail = record.get<QString>(QStringLiteral("detail"));
    metric.detail = detail ? std::optional(*detail) : std::nullopt;
    const auto* device = record.get<QString>(QStringLiteral("device"));
    metric.device = device ? *device : QString();
    return metric;
}

} // namespace vm
