#pragma once

#include "store.h"

#include <boost/asio/any_io_executor.hpp>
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

// A record as readers get it: immutable, with its answer JSON rendered once when it was saved
// (its fields text and Base64 values live on only there).
struct StoredRecord {
    Record record;
    std::string json;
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

    bool knowsAccount(const std::string& account) const;
    RecordPtr record(const std::string& name) const;
    std::vector<SubscriptionPtr> subscriptionsOf(const std::string& account) const;

    struct Page {
        std::vector<RecordPtr> records;
        std::string cursor; // empty: no more pages
    };
    std::variant<Page, Error> query(const std::string& type, const std::string& field, const TypedValue& value,
                                    int limit, const std::string& cursor) const;

    // The callbacks run once the write is durable (or refused): a save's on the loop it names,
    // the others on the writer thread, where they should only hand their work on.
    using Done = std::function<void(std::optional<Error>)>;
    struct Saved {
        RecordPtr record;
        bool created = false;
    };
    using SaveDone = std::function<void(std::variant<Saved, Error>)>;
    void touchAccount(const std::string& account, Done done);
    // `head` is the record's answer JSON up to its times (renderRecordHead), rendered by the caller.
    void save(std::string account, Record r, std::string head, bool createOnly, boost::asio::any_io_executor loop,
              SaveDone done);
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
        std::unordered_set<std::string> accounts;
        std::unordered_map<std::string, RecordPtr> records;
        std::unordered_map<std::string, std::string> owners;
        std::vector<SubscriptionPtr> subscriptions;
    };
    struct Job {
        virtual ~Job() = default;
        virtual bool run(DurableStore& store, Overlay& o) = 0; // false: storage failure, the batch rolls back
        virtual void finish(bool committed) = 0;
        // Where finish runs; none: on the writer thread.
        virtual boost::asio::any_io_executor loop() const { return {}; }
    };
    template <typename Run, typename Finish>
    struct FnJob;
    struct SaveJob;
    template <typename Run, typename Finish>
    void enqueue(Run run, Finish finish);
    void enqueue(std::unique_ptr<Job> job);

    void writerLoop();
    RecordPtr findRecord(const Overlay& o, const std::string& name) const;
    const std::string* ownerOf(const Overlay& o, const std::string& id) const;
    std::optional<Error> check(Overlay& o, const std::string& account, Record& r, bool createOnly,
                               std::vector<std::string>* newClaims, RecordPtr* previous) const;
    void apply(Overlay& o);
    RecordPtr insertRecord(RecordPtr r); // the record it replaces
    void insertSubscription(SubscriptionPtr s);

    std::unique_ptr<DurableStore> m_store;

    mutable std::shared_mutex m_lock;
    std::unordered_set<std::string> m_accounts;
    std::unordered_map<std::string, RecordPtr> m_records;
    // Per record type, ordered as queries page: (created, id).
    std::unordered_map<std::string, std::map<std::pair<double, qint64>, RecordPtr>> m_byType;
    std::unordered_map<std::string, std::string> m_owners;
    std::unordered_map<std::string, std::vector<SubscriptionPtr>> m_subsByAccount;
    // (record type, field, value key) -> subscriptions with that filter.
    std::unordered_map<std::string, std::vector<SubscriptionPtr>> m_subsByFilter;

    std::mutex m_queueLock;
    std::condition_variable m_queued;
    std::deque<std::unique_ptr<Job>> m_queue;
    bool m_stopping = false;
    std::thread m_writer;
};

} // namespace vm::cloud
