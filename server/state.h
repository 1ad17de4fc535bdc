#pragma once

#include "store.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/thread_pool.hpp>
#include <pthread.h>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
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
// (its fields text and Base64 values live on only there). A large one keeps neither in memory:
// its fields text is a blob of the store, read when it is asked for, so memory follows the
// number of records rather than their bytes.
struct StoredRecord {
    Record record; // the fields a query or subscription can find; no text of the others
    std::string json; // empty when it has a blob
    BlobRef blob;
    qint64 id = -1;
    qint64 bytes = 0; // its fields text, as counted towards its creator's quota
    size_t answerBytes() const { return blob.empty() ? json.size() : size_t(bytes) + 256; }
};
using RecordPtr = std::shared_ptr<const StoredRecord>;
using SubscriptionPtr = std::shared_ptr<const Subscription>;

inline constexpr int kMaxSubscriptionsPerAccount = 64;
// Records whose fields text is larger keep it in a blob, out of memory and out of the commits.
inline constexpr size_t kInlineFieldsBytes = 16 * 1024;
// Of a query on a field without an index, the records of the type one page may look at; a page
// that stops there is short (or empty) and carries a cursor.
inline constexpr int kMaxScannedPerPage = 1000;

// Answers of large records read lately, up to a total size, so a record asked for again and
// again is read from its blob once and then shared like a small one's. Keyed by blob (one per
// version of a record). Safe from any thread.
class AnswerCache {
public:
    explicit AnswerCache(size_t maxBytes) : m_max(maxBytes) {}
    std::shared_ptr<const std::string> find(const std::string& blob);
    void insert(const std::string& blob, std::shared_ptr<const std::string> answer);
    void erase(const std::string& blob);

private:
    struct Entry {
        std::shared_ptr<const std::string> answer;
        std::list<std::string>::iterator age;
    };
    std::mutex m_lock;
    std::unordered_map<std::string, Entry> m_entries;
    std::list<std::string> m_ages; // most recently used first
    size_t m_bytes = 0;
    const size_t m_max;
};

// A readers-writer lock that lets a waiting writer in before readers that come after it. glibc's
// default prefers readers: a steady stream of them would hold a committed batch back forever.
class WriterFirstMutex {
public:
    WriterFirstMutex();
    ~WriterFirstMutex();
    WriterFirstMutex(const WriterFirstMutex&) = delete;
    WriterFirstMutex& operator=(const WriterFirstMutex&) = delete;
    void lock();
    void unlock();
    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

private:
    pthread_rwlock_t m_lock;
};

// Everything requests read, in memory and in step with the durable store. Reads take a shared
// lock and touch no SQL. Writes go to one writer thread, which checks them against memory plus
// the batch in flight, writes a whole batch in one transaction (group commit) and only after the
// commit returns makes the batch visible and answers each write.
class State {
public:
    // quotaBytes: what the fields texts of an account's records may add up to.
    explicit State(std::unique_ptr<DurableStore> store, qint64 quotaBytes = 64ll << 20);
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
    // The cursor of a page that ends after r.
    static std::string cursorAfter(const StoredRecord& r);
    // Whether queries on the field find their records through an index.
    static bool isIndexed(std::string_view field);

    // A record's answer JSON: shared from memory, or rendered from its blob (the newer version
    // of the record, when this one was replaced meanwhile). nullptr with *error set when its
    // blob is damaged (code 1, until the record is saved again) or the store failed (code 6).
    std::shared_ptr<const std::string> answerOf(RecordPtr r, Error* error) const;
    static Error damaged(std::string_view name);

    // The callbacks run once the write is durable (or refused): a save's on the loop it names,
    // the others on the writer thread, where they should only hand their work on.
    using Done = std::function<void(std::optional<Error>)>;
    struct Saved {
        RecordPtr record;
        std::shared_ptr<const std::string> json; // the record's answer JSON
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
        std::unordered_map<std::string, qint64> usage; // change of each account's stored bytes
        std::vector<std::string> staleBlobs;           // of the versions this batch replaces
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
    void discardBlob(std::string blob);
    // Reads every blob loaded through once, off the loops, and logs how many are damaged.
    void checkBlobs(std::vector<std::pair<std::string, BlobRef>> blobs);
    RecordPtr findRecord(const Overlay& o, const std::string& name) const;
    const std::string* ownerOf(const Overlay& o, const std::string& id) const;
    std::optional<Error> check(Overlay& o, const std::string& account, Record& r, bool createOnly,
                               std::vector<std::string>* newClaims, RecordPtr* previous) const;
    // Whether the account may store `growth` more bytes, with `pending` of the batch in flight.
    // The writer's own, or under the lock.
    std::optional<Error> checkQuota(const std::string& account, qint64 pending, qint64 growth) const;
    void apply(Overlay& o);
    RecordPtr insertRecord(RecordPtr r); // the record it replaces
    void index(const RecordPtr& r, bool add);
    void insertSubscription(SubscriptionPtr s);

    std::unique_ptr<DurableStore> m_store;
    const qint64 m_quota;
    // Blobs are written (and made durable) here, off the loops and off the writer, so a large
    // save never holds up the commits of small ones.
    boost::asio::thread_pool m_blobWriters{2};
    // Stored bytes per account: changed by the writer under the lock (so saves can be checked
    // before their blob is written), read by it without.
    std::unordered_map<std::string, qint64> m_usage;
    mutable AnswerCache m_answers{128u << 20};
    // Blobs found damaged: a record asked for again and again is not read again each time. A
    // blob names one version of one record, so a new save is never among them.
    mutable std::mutex m_damagedLock;
    mutable std::unordered_set<std::string> m_damaged;
    std::vector<std::pair<std::string, BlobRef>> m_toCheck; // the loaded blobs, by record name
    std::thread m_checker;
    std::atomic<bool> m_checkerStopping{false};

    mutable WriterFirstMutex m_lock;
    std::unordered_set<std::string> m_accounts;
    std::unordered_map<std::string, RecordPtr> m_records;
    // Per record type, ordered as queries page: (created, id).
    std::unordered_map<std::string, std::map<std::pair<double, qint64>, RecordPtr>> m_byType;
    // (record type, indexed field, value key) -> the records with that value, ordered likewise.
    std::unordered_map<std::string, std::map<std::pair<double, qint64>, RecordPtr>> m_byValue;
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
