#pragma once

#include "store.h"

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vm::cloud {

// A record as readers get it: immutable, with its answer JSON rendered once when it was saved.
struct StoredRecord {
    Record record;
    QByteArray json;
    qint64 id = -1;
};
using RecordPtr = std::shared_ptr<const StoredRecord>;
using SubscriptionPtr = std::shared_ptr<const Subscription>;

inline constexpr int kMaxSubscriptionsPerAccount = 64;

// Everything requests read, in memory and in step with the durable store. Reads take a shared
// lock and touch no SQL. Writes go to one writer thread, which checks them against memory plus
// the batch in flight, writes a whole batch in one transaction (group commit) and only after the
// commit returns makes the batch visible and answers each write.
class State {
public:
    explicit State(std::unique_ptr<DurableStore> store);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    bool load(QString* error);
    void start();
    void stop();

    bool knowsAccount(const QString& account) const;
    RecordPtr record(const QString& name) const;
    std::vector<SubscriptionPtr> subscriptionsOf(const QString& account) const;

    struct Page {
        std::vector<RecordPtr> records;
        QString cursor; // empty: no more pages
    };
    std::variant<Page, Error> query(const QString& type, const QString& field, const QJsonObject& value,
                                    int limit, const QString& cursor) const;

    // The callbacks run on the writer thread once the write is durable (or refused).
    using Done = std::function<void(std::optional<Error>)>;
    struct Saved {
        RecordPtr record;
        bool created = false;
    };
    void touchAccount(const QString& account, Done done);
    void save(const QString& account, Record r, bool createOnly,
              std::function<void(std::variant<Saved, Error>)> done);
    void saveSubscription(Subscription s, Done done);

    // The subscriptions a save of `r` fires (called after the save is visible).
    std::vector<SubscriptionPtr> subscribersOf(const Record& r, bool created) const;

    struct MailLimits {
        int perSender, perRecipient, perCode, perAddress, global;
        double window;
    };
    struct MailKeys {
        QString sender, recipient, code, address;
    };
    // Counts a mail against every limit and records it when all pass (a refusal counts nothing);
    // the id, or an error (rate limited).
    void admitMail(const MailKeys& keys, const MailLimits& limits, std::function<void(std::variant<qint64, Error>)> done);
    void forgetMail(qint64 id);

private:
    // What the batch in flight has written so far; later writes of the batch check against it.
    struct Overlay {
        std::unordered_set<QString> accounts;
        std::unordered_map<QString, RecordPtr> records;
        std::unordered_map<QString, QString> owners;
        std::vector<SubscriptionPtr> subscriptions;
    };
    struct Job {
        std::function<bool(DurableStore&, Overlay&)> run; // false: storage failure, the batch rolls back
        std::function<void(bool committed)> finish;
    };

    void enqueue(Job job);
    void writerLoop();
    RecordPtr findRecord(const Overlay& o, const QString& name) const;
    QString ownerOf(const Overlay& o, const QString& id) const;
    std::variant<Saved, Error> check(Overlay& o, const QString& account, Record& r, bool createOnly,
                                     QStringList* newClaims, RecordPtr* previous) const;
    void apply(Overlay& o);
    void insertRecord(RecordPtr r);
    void insertSubscription(SubscriptionPtr s);

    std::unique_ptr<DurableStore> m_store;

    mutable std::shared_mutex m_lock;
    std::unordered_set<QString> m_accounts;
    std::unordered_map<QString, RecordPtr> m_records;
    // Per record type, ordered as queries page: (created, id).
    std::unordered_map<QString, std::map<std::pair<double, qint64>, RecordPtr>> m_byType;
    std::unordered_map<QString, QString> m_owners;
    std::unordered_map<QString, std::vector<SubscriptionPtr>> m_subsByAccount;
    // (record type, field, value key) -> subscriptions with that filter.
    std::unordered_map<QString, std::vector<SubscriptionPtr>> m_subsByFilter;

    std::mutex m_queueLock;
    std::condition_variable m_queued;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    std::thread m_writer;
};

// The answer JSON of a record, rendered once at save.
QByteArray renderRecord(const Record& r);

} // namespace vm::cloud
