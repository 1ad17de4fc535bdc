#pragma once

// The app's one Mailbox: every record lives in velmarin-cloud under a name both machines can
// compute (see mailbox.h). CloudStore is a small value without mutable state; copies share the
// database client and behave alike.
//
// Transport rules (the five primitives below): reads by name and the outbox-and-receipts batch
// give up after 10 s without data; everything else keeps the client's 60 s default. A failure
// that carries a retry-after delay (service unavailable, rate limited, zone busy) is logged once
// ("CloudKit busy (23); waiting 2.5 s"), waited out on the clock and tried exactly once more;
// the second answer is final. A missing record reads as none and a taken name becomes
// MailboxError::alreadyExists, both at once. The metric query, account status and subscriptions
// are never retried.

#include "mailbox/mailbox.h"
#include "platform/cloud_database.h"
#include "store/metric.h"

#include <memory>

namespace vm {

class Diagnostics;
class LocalStore;
struct Invite;
struct Join;

class CloudStore final : public Mailbox {
public:
    static constexpr double readTimeout = 10;

    // `log` is where the busy and subscription lines go (Diagnostics::shared() when null).
    explicit CloudStore(std::shared_ptr<CloudDatabase> database, double pollInterval = 60,
                        Diagnostics* log = nullptr);

    // The app's store: the service at cloudURL() of the store's settings, read for every request,
    // as this install's account (the token is made once and kept by the local store; it may
    // throw as LocalStore::accountToken does).
    static CloudStore forInstall(const LocalStore& store, double pollInterval = 60);

    // --- Mailbox -----------------------------------------------------------------------------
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

    // --- diagnostics export ------------------------------------------------------------------
    // The "text" of "diag-" + owner, or none.
    Task<std::optional<QString>> fetchDiagnostics(QString owner);
    // Every "Metric" record of owner, all pages, earliest first.
    Task<std::vector<Metric>> fetchMetrics(QString owner);

    // --- primitives --------------------------------------------------------------------------
    Task<void> saveRecord(CloudRecord record);
    Task<void> insertRecord(CloudRecord record);
    Task<std::optional<CloudRecord>> fetchRecord(QString recordName);
    Task<CloudFetchResults> fetchRecords(QStringList recordNames);
    Task<CloudFetchResults> fetchJoinSlots(QString code);
    static QStringList joinSlotIDs(const QString& code);

    // Saves one ping subscription and logs the outcome; never fails.
    Task<void> ensureSubscription(QString id, QString owner, bool badge);

    const std::shared_ptr<CloudDatabase>& database() const { return database_; }

private:
    template <class T, class Attempt>
    Task<T> withBusyRetry(Attempt attempt);
    // A pairing record ("approval-", "decline-") counts only when written by the invite's creator.
    Task<std::optional<CloudRecord>> fetchFromInviter(QString recordName, QString code);
    Diagnostics& log() const;

    std::shared_ptr<CloudDatabase> database_;
    double pollInterval_;
    Diagnostics* log_;
};

// A Metric from one "Metric" record, or none when "kind" or "name" is unusable.
std::optional<Metric> metricFromRecord(const CloudRecord& record);

// Seconds as the shortest decimal that reads back the same, always with a fraction: 3.0, 0.25.
QString secondsText(double seconds);

} // namespace vm
