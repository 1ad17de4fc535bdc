/*
 * Holds accounts, records, owner ids and subscriptions in memory for reading, and sends every
 * change through one writer thread that commits jobs to the durable store in batches. A save is
 * checked, a large one first has its fields text written as a blob on a worker pool, and then its
 * job runs against memory plus an overlay of what the same batch has already changed. After the
 * commit the overlay is merged into memory under the exclusive lock, and only then are the jobs
 * answered. Readers take the shared lock briefly and keep shared pointers to immutable versions.
 * load() must come before start(), and stop() drains the pool and then the writer.
 */
#include "state.h"

#include <QStringList>
#include <algorithm>
#include <boost/asio/post.hpp>
#include <pthread.h>

namespace vm::cloud {

namespace {

// Bounds how long one transaction, and with it the first answer of a batch, can take. With 3000
// jobs waiting, the writer commits 1024, 1024 and 952.
constexpr size_t kMaxJobsPerCommit = 1024;

// Fields listed here get an entry in m_byValue for each record; a query on another field scans the
// records of the type.
constexpr std::string_view kIndexedFields[] = {"ownerId"};

// Joins type, field and value into one map key. The separator keeps neighbours apart: without it,
// type "ab" with field "c" would meet type "a" with field "bc". Index, query and subscriptions all
// build their keys here, so they must agree on this form.
std::string filterKey(const std::string& type, const std::string& field, const TypedValue& typed) {
    std::string key = typedValueKey(typed);
    key.insert(0, type + '\x1f' + field + '\x1f');
    return key;
}

// Once stored, a record's Base64 values and fields text live on only in its answer JSON (or
// its blob), and of a large record only the fields a query can find stay in memory.
void dropRenderedText(Record& r, bool large) {
    // Whoever calls this must have measured, written or rendered the fields text already, because
    // it is gone afterwards.
    release(r.fieldsJson);
    if (large) {
        // Kept fields move into a fresh vector: erasing in place would move a short value into
        // the slot of an erased asset, and a string's move assignment keeps the target's buffer.
        std::vector<Field> kept;
        // Counting first gives the vector exactly the room it needs, as it lives as long as the
        // record does.
        kept.reserve(size_t(std::count_if(r.fields.begin(), r.fields.end(), findableField)));
        for (Field& f : r.fields)
            if (findableField(f))
                kept.push_back(std::move(f));
        r.fields = std::move(kept);
    }
    // Queryable values keep their text, since subscription matching and queries still compare
    // against them.
    for (Field& f : r.fields)
        if (!f.value.queryable())
            release(f.value.text);
}

} // namespace

// The returned pointer shares ownership, so an answer stays valid for its reader even if it is
// evicted right after the lock is released.
std::shared_ptr<const std::string> AnswerCache::find(const std::string& blob) {
    std::lock_guard g(m_lock);
    const auto it = m_entries.find(blob);
    if (it == m_entries.end())
        return nullptr;
    // splice() moves the list node without invalidating iterators, so the entry's age iterator
    // still points at its own node.
    m_ages.splice(m_ages.begin(), m_ages, it->second.age);
    return it->second.answer;
}

// Adds an answer as the newest and drops the least recently used ones until the total fits again.
// With m_max at 100, an answer of 25 bytes is kept and one of 26 is not cached at all.
void AnswerCache::insert(const std::string& blob, std::shared_ptr<const std::string> answer) {
    if (answer->size() > m_max / 4)
        return; // one answer does not get to push out everything else
    std::lock_guard g(m_lock);
    const auto [it, added] = m_entries.try_emplace(blob);
    // Two readers can miss the same blob and both render it; the first entry stays, and its bytes
    // are counted once.
    if (!added)
        return;
    m_bytes += answer->size();
    m_ages.push_front(blob);
    it->second = Entry{std::move(answer), m_ages.begin()};
    // The new entry sits at the front and takes at most a quarter of the room, so the loop ends
    // before it could evict it.
    while (m_bytes > m_max) {
        const auto oldest = m_entries.find(m_ages.back());
        m_bytes -= oldest->second.answer->size();
        m_entries.erase(oldest);
        m_ages.pop_back();
    }
}

void AnswerCache::erase(const std::string& blob) {
    std::lock_guard g(m_lock);
    const auto it = m_entries.find(blob);
    if (it == m_entries.end())
        return;
    m_bytes -= it->second.answer->size();
    m_ages.erase(it->second.age);
    m_entries.erase(it);
}

// A steady stream of readers can hold off a writer on a default lock; this kind lets a waiting
// writer go first. The price is that a thread must not take the shared lock again while it holds
// it: with a writer waiting in between, both would block forever.
WriterFirstMutex::WriterFirstMutex() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&m_lock, &attr);
    pthread_rwlockattr_destroy(&attr);
}
WriterFirstMutex::~WriterFirstMutex() { pthread_rwlock_destroy(&m_lock); }
void WriterFirstMutex::lock() { pthread_rwlock_wrlock(&m_lock); }
void WriterFirstMutex::unlock() { pthread_rwlock_unlock(&m_lock); }
void WriterFirstMutex::lock_shared() { pthread_rwlock_rdlock(&m_lock); }
bool WriterFirstMutex::try_lock_shared() { return pthread_rwlock_tryrdlock(&m_lock) == 0; }
void WriterFirstMutex::unlock_shared() { pthread_rwlock_unlock(&m_lock); }

// Turns two callables into a job: the first runs inside the transaction, the second once the
// outcome is known. They are separate objects, so data passing from one to the other needs shared
// storage.
template <typename Run, typename Finish>
struct State::FnJob final : Job {
    FnJob(Run r, Finish f) : run_(std::move(r)), finish_(std::move(f)) {}
    bool run(DurableStore& store, Overlay& o) override { return run_(store, o); }
    void finish(bool committed) override { finish_(committed); }
    Run run_;
    Finish finish_;
};

// A save: checked against memory plus the batch in flight, written, and answered after the
// commit. The answer JSON was rendered before it was queued; the writer only adds the times.
struct State::SaveJob final : Job {
    State& state;
    std::string account;
    Record record;
    // The answer JSON without its times, which are not known until check() sets them.
    std::string head;
    BlobRef blob; // where the fields text went, for a large record
    bool createOnly = false;
    boost::asio::any_io_executor where;
    SaveDone done;
    // What finish() reports if the batch commits. A refusal is kept here too, because it must not
    // fail the other jobs of the batch.
    std::variant<Saved, Error> result = kStorageFailure;

    SaveJob(State& s, std::string a, Record r, std::string h, bool c, boost::asio::any_io_executor l, SaveDone d)
        : state(s), account(std::move(a)), record(std::move(r)), head(std::move(h)), createOnly(c),
          where(std::move(l)), done(std::move(d)) {}

    boost::asio::any_io_executor loop() const override { return where; }

    // The return value speaks for the whole batch: false rolls back every job in it, so it is kept
    // for storage failures. A refusal sets the result and returns true, which is sound because
    // refusals come before the first write.
    bool run(DurableStore& store, Overlay& o) override {
        std::vector<std::string> claims;
        RecordPtr prev;
        if (auto e = state.check(o, account, record, createOnly, &claims, &prev)) {
            result = std::move(*e);
            return true;
        }
        // Measured now, because dropRenderedText() empties the text further down.
        const qint64 bytes = qint64(record.fieldsJson.size());
        const qint64 growth = bytes - (prev ? prev->bytes : 0);
        // Sums up what earlier saves of this account in the same batch have added. Memory does not
        // know about them yet, so without this a burst of saves could pass the quota together.
        qint64& change = o.usage[account];
        if (auto e = state.checkQuota(account, change, growth)) {
            result = std::move(*e);
            return true;
        }
        for (std::string& id : claims) {
            if (!store.addOwner(id, account))
                return false;
            // Entered in the overlay at once, so that a later job in the batch sees the id as
            // taken.
            o.owners[std::move(id)] = account;
        }
        auto stored = std::make_shared<StoredRecord>();
        // An id of -1 asks for a new row; a replaced record passes its existing id.
        stored->id = store.writeRecord(record, prev ? prev->id : -1, blob);
        if (stored->id < 0)
            return false;
        // Counted only after the write, so the refusals above leave the sum as it was.
        change += growth;
        if (prev && !prev->blob.empty())
            o.staleBlobs.push_back(prev->blob.name);
        appendRecordTimes(head, record.created, record.modified);
        // A small record's answer is the one it keeps; a large one's goes once it is sent.
        std::shared_ptr<const std::string> json;
        if (blob.empty()) {
            stored->json = std::move(head);
            // This pointer refers to the JSON but owns the whole stored record, so the text is
            // neither copied nor freed while an answer is being sent.
            json = std::shared_ptr<const std::string>(stored, &stored->json);
        } else {
            json = std::make_shared<const std::string>(std::move(head));
        }
        stored->blob = blob;
        stored->bytes = bytes;
        dropRenderedText(record, !stored->blob.empty());
        stored->record = std::move(record);
        // A second save of the same name in this batch finds this version as its predecessor and
        // takes its place, so only the last one reaches memory.
        o.records[stored->record.name] = stored;
        result = Saved{std::move(stored), std::move(json), !prev};
        return true;
    }
    void finish(bool committed) override {
        // A refused or rolled back save leaves its blob unnamed.
        if (!blob.empty() && (!committed || std::holds_alternative<Error>(result)))
            state.discardBlob(std::move(blob.name));
        // A failed batch overrides a refusal as well: the refusal may have rested on overlay data
        // that was rolled back.
        if (!committed)
            return done(kStorageFailure);
        done(std::move(result));
    }
};

State::State(std::unique_ptr<DurableStore> store, qint64 quotaBytes)
    : m_store(std::move(store)), m_quota(quotaBytes) {}

// The threads use members of this object, so they must have ended before the members go.
State::~State() { stop(); }

// Fills the maps from the store without taking the lock, so it must finish before start() and
// before anyone reads. Small records get their answer JSON rendered here, while large ones are not
// opened, just listed for the background check.
bool State::load(QString* error) {
    DurableStore::Sink sink;
    sink.account = [this](std::string a) { m_accounts.insert(std::move(a)); };
    sink.record = [this](Record r, qint64 id, BlobRef blob, qint64 bytes) {
        auto stored = std::make_shared<StoredRecord>();
        if (blob.empty()) {
            // Rendering needs the fields text, so it must come before dropRenderedText().
            stored->json = renderRecordHead(r, publicCreatorId(r.creator));
            appendRecordTimes(stored->json, r.created, r.modified);
        }
        dropRenderedText(r, !blob.empty());
        stored->record = std::move(r);
        stored->id = id;
        if (!blob.empty())
            m_toCheck.emplace_back(stored->record.name, blob);
        stored->blob = std::move(blob);
        stored->bytes = bytes;
        // Rebuilds the per-account usage that checkQuota() compares with the quota.
        m_usage[stored->record.creator] += bytes;
        insertRecord(std::move(stored));
    };
    sink.owner = [this](std::string id, std::string account) { m_owners.emplace(std::move(id), std::move(account)); };
    sink.subscription = [this](Subscription s) { insertSubscription(std::make_shared<Subscription>(std::move(s))); };
    return m_store->load(sink, error);
}

void State::start() {
    m_writer = std::thread([this] { writerLoop(); });
    pthread_setname_np(m_writer.native_handle(), "cloud-writer");
    if (!m_toCheck.empty()) {
        // The list is moved into the thread, which then owns it, so m_toCheck is left empty and
        // needs no lock.
        m_checker = std::thread([this, blobs = std::exchange(m_toCheck, {})]() mutable { checkBlobs(std::move(blobs)); });
        // Linux allows 15 characters in a thread name, which this one uses up; a longer one would
        // be refused.
        pthread_setname_np(m_checker.native_handle(), "cloud-blobcheck");
    }
}

// Ends the threads in the direction the work flows: the checker, then the blob pool, which can
// still queue saves, and last the writer. A second call does no harm, as joinable() guards the
// joins, so the destructor can call it again.
void State::stop() {
    m_checkerStopping = true;
    if (m_checker.joinable())
        m_checker.join();
    m_blobWriters.join(); // every save handed to them reaches the writer first
    {
        // The flag changes under the lock because the writer could otherwise test it, miss the
        // change and the notification, and then sleep for good.
        std::lock_guard g(m_queueLock);
        m_stopping = true;
    }
    m_queued.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

// Sees applied batches only: an account still queued by touchAccount() is unknown here until its
// commit. By the time that job's callback runs, it is known.
bool State::knowsAccount(const std::string& account) const {
    std::shared_lock g(m_lock);
    return m_accounts.count(account) != 0;
}

// The caller gets the version current at this moment. A later save puts a new object in the map
// and leaves this one untouched.
RecordPtr State::record(const std::string& name) const {
    std::shared_lock g(m_lock);
    const auto it = m_records.find(name);
    return it == m_records.end() ? nullptr : it->second;
}

std::vector<SubscriptionPtr> State::subscriptionsOf(const std::string& account) const {
    std::shared_lock g(m_lock);
    const auto it = m_subsByAccount.find(account);
    return it == m_subsByAccount.end() ? std::vector<SubscriptionPtr>{} : it->second;
}

// Looks up the subscriptions for each queryable field of the record by the key they were filed
// under, instead of walking through all of them. matches() then decides the rest, including
// whether the change was a creation.
std::vector<SubscriptionPtr> State::subscribersOf(const Record& r, bool created) const {
    std::vector<SubscriptionPtr> out;
    std::string key;
    std::shared_lock g(m_lock);
    for (const Field& f : r.fields) {
        if (!f.value.queryable())
            continue;
        key = filterKey(r.type, f.name, f.value);
        const auto subs = m_subsByFilter.find(key);
        if (subs == m_subsByFilter.end())
            continue;
        for (const SubscriptionPtr& s : subs->second)
            if (s->matches(r, created))
                out.push_back(s);
    }
    return out;
}

// Returns one page of matching records in the order of creation time, then row id. The cursor
// names the last position dealt with, and the next call goes on strictly behind it. No cursor
// means the end was reached.
std::variant<State::Page, Error> State::query(const std::string& type, const std::string& field,
                                             const TypedValue& value, int limit, const std::string& cursor) const {
    // Lies before any real creation time, so a query without a cursor starts at the first record.
    std::pair<double, qint64> after{-1e300, -1};
    if (!cursor.empty()) {
        const QStringList parts = QString::fromUtf8(QByteArray::fromBase64(
            QByteArray::fromStdString(cursor), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)).split(':');
        bool ok1 = false, ok2 = false;
        // With any other number of parts both flags stay false, and the cursor is refused below.
        if (parts.size() == 2) {
            after.first = parts[0].toDouble(&ok1);
            after.second = parts[1].toLongLong(&ok2);
        }
        if (!ok1 || !ok2)
            return Error::invalid("the cursor is not one this service gave out");
    }
    if (value.type == TypedValue::Type::String && value.text.size() > kMaxFilterValueBytes)
        return Error::invalid(QStringLiteral("filter.value may hold at most %1 bytes").arg(kMaxFilterValueBytes));
    Page page;
    // Taken only after the input has been checked. The page copies pointers, not records, which
    // keeps the time under the lock short.
    std::shared_lock g(m_lock);
    // Indexed: every record visited matches. Otherwise the page looks at a bounded number of
    // the type's records and says where it stopped.
    const bool indexed = isIndexed(field);
    const auto list = indexed ? m_byValue.find(filterKey(type, field, value)) : m_byType.find(type);
    // An unknown type or value is an empty page without a cursor, not an error.
    if (list == (indexed ? m_byValue.end() : m_byType.end()))
        return page;
    int budget = indexed ? INT_MAX : kMaxScannedPerPage;
    for (auto it = list->second.upper_bound(after); it != list->second.end(); ++it) {
        // With a budget of 3, three records are looked at and the fourth ends the page, its cursor
        // naming the third. Such a page can hold fewer matches than the limit, even none, and
        // still have a cursor: callers must go by the cursor, not by the count.
        if (budget-- == 0) {
            page.cursor = cursorAfter(*std::prev(it)->second);
            break;
        }
        if (!indexed) {
            const TypedValue* v = it->second->record.field(field);
            if (!v || !sameTypedValue(*v, value))
                continue;
        }
        // Tested only once a further match is in hand, so a full page gets a cursor only if there
        // is more. With limit 2 and exactly two matches there is none.
        if (int(page.records.size()) == limit) {
            page.cursor = cursorAfter(*page.records.back());
            break;
        }
        page.records.push_back(it->second);
    }
    return page;
}

// Writes creation time and row id as text, in Base64 that fits into a URL. 17 significant digits
// bring back the same double, without which the next page could repeat or skip a record. Created
// 12.5 with id 7 gives "12.5:7", which becomes MTIuNTo3.
std::string State::cursorAfter(const StoredRecord& r) {
    return (QString::number(r.record.created, 'g', 17) + ':' + QString::number(r.id))
        .toUtf8()
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

bool State::isIndexed(std::string_view field) {
    return std::find(std::begin(kIndexedFields), std::end(kIndexedFields), field) != std::end(kIndexedFields);
}

Error State::damaged(std::string_view name) {
    return Error{Code::RecordDamaged,
                 "the stored data of " + qs(name) + " is damaged; saving the record again replaces it"};
}

// Gives the JSON answer for a record: a small one carries it, a large one is taken from the cache
// or rendered from its blob. The caller must not hold m_lock, since a failed read looks the record
// up again through record(). Null comes with *error set.
std::shared_ptr<const std::string> State::answerOf(RecordPtr r, Error* error) const {
    // A blob goes when its version is replaced: then the newer version is the answer.
    for (int attempt = 0; r && attempt < 3; ++attempt) {
        if (r->blob.empty())
            return std::shared_ptr<const std::string>(r, &r->json);
        if (auto known = m_answers.find(r->blob.name))
            return known;
        bool knownDamaged;
        {
            // Held for the lookup only, so that no disk read happens under this lock.
            std::lock_guard g(m_damagedLock);
            knownDamaged = m_damaged.count(r->blob.name) != 0;
        }
        // A blob known to be damaged is not read again.
        auto read = knownDamaged ? std::variant<std::string, BlobFault>(BlobFault::Damaged) : m_store->readBlob(r->blob);
        if (auto* fields = std::get_if<std::string>(&read)) {
            // The stored record has lost its fields text, so a temporary one carries what the head
            // needs: type, name and the text just read.
            Record head;
            head.type = r->record.type;
            head.name = r->record.name;
            head.fieldsJson = std::move(*fields);
            auto json = std::make_shared<std::string>(renderRecordHead(head, publicCreatorId(r->record.creator)));
            appendRecordTimes(*json, r->record.created, r->record.modified);
            m_answers.insert(r->blob.name, json);
            return json;
        }
        const RecordPtr now = record(r->record.name);
        // Each save creates a new object, so comparing pointers tells whether the record was
        // replaced. If it no longer exists, the null ends the loop and the answer is a storage
        // failure.
        if (now != r) {
            r = now; // replaced meanwhile: its blob may be gone for that reason alone
            continue;
        }
        // A read that failed for other reasons is not remembered as damage, so the next request
        // tries the disk again.
        if (std::get<BlobFault>(read) == BlobFault::Unreadable)
            break;
        // The first finding is logged and remembered; later requests for the same blob neither log
        // nor read.
        if (!knownDamaged) {
            qWarning("velmarin-cloud: the blob %s of record %s is damaged", r->blob.name.c_str(),
                     r->record.name.c_str());
            std::lock_guard g(m_damagedLock);
            m_damaged.insert(r->blob.name);
        }
        *error = damaged(r->record.name);
        return nullptr;
    }
    *error = kStorageFailure;
    return nullptr;
}

// Runs on the checker thread while the service is already answering, and marks damaged blobs so
// that answerOf() can refuse them without reading. It tests the stop flag between blobs, so stop()
// waits for one check at most.
void State::checkBlobs(std::vector<std::pair<std::string, BlobRef>> blobs) {
    int damagedCount = 0;
    for (const auto& [name, blob] : blobs) {
        if (m_checkerStopping)
            return;
        // A blob that is merely unreadable is passed over, like an intact one.
        if (m_store->checkBlob(blob) != BlobFault::Damaged)
            continue;
        // Saved again since the start: the old blob is gone for that reason alone.
        const RecordPtr now = record(name);
        // Also skips a record that has become small, as its blob name is then a different one.
        if (!now || now->blob.name != blob.name)
            continue;
        ++damagedCount;
        qWarning("velmarin-cloud: the blob %s of record %s is damaged", blob.name.c_str(), name.c_str());
        std::lock_guard g(m_damagedLock);
        m_damaged.insert(blob.name);
    }
    qWarning("velmarin-cloud: %d of %zu blobs missing or damaged (those records answer code 1 until saved again)",
             damagedCount, blobs.size());
}

// Drops what memory knows about a blob and leaves removing it to the pool, so neither the writer
// nor a network loop waits for the disk. The blob must no longer belong to a current record:
// either its save failed or a committed one replaced it.
void State::discardBlob(std::string blob) {
    m_answers.erase(blob);
    {
        std::lock_guard g(m_damagedLock);
        m_damaged.erase(blob);
    }
    boost::asio::post(m_blobWriters, [this, blob = std::move(blob)] { m_store->removeBlob(blob); });
}

void State::enqueue(std::unique_ptr<Job> job) {
    {
        std::lock_guard g(m_queueLock);
        m_queue.push_back(std::move(job));
    }
    // Notified after the lock is released, so the woken writer does not run straight into it.
    m_queued.notify_one();
}

template <typename Run, typename Finish>
void State::enqueue(Run run, Finish finish) {
    enqueue(std::make_unique<FnJob<Run, Finish>>(std::move(run), std::move(finish)));
}

// Registers an account unless it is known or was added earlier in the batch. The lambda reads
// m_accounts without a lock: once the threads run, only apply() changes these maps, and it runs on
// this same writer thread.
void State::touchAccount(const std::string& account, Done done) {
    enqueue([this, account](DurableStore& store, Overlay& o) {
                if (m_accounts.count(account) || o.accounts.count(account))
                    return true;
                if (!store.addAccount(account, nowReferenceSeconds()))
                    return false;
                o.accounts.insert(account);
                return true;
            },
            [done = std::move(done)](bool committed) {
                done(committed ? std::nullopt : std::optional<Error>(kStorageFailure));
            });
}

// The overlay goes first, as it holds the newer version. Takes no lock: the caller is either the
// writer thread or holds the shared lock.
RecordPtr State::findRecord(const Overlay& o, const std::string& name) const {
    if (const auto it = o.records.find(name); it != o.records.end())
        return it->second;
    const auto it = m_records.find(name);
    return it == m_records.end() ? nullptr : it->second;
}

// The pointer leads into one of the maps, so it is good only until that map next changes.
const std::string* State::ownerOf(const Overlay& o, const std::string& id) const {
    if (const auto it = o.owners.find(id); it != o.owners.end())
        return &it->second;
    const auto it = m_owners.find(id);
    return it == m_owners.end() ? nullptr : &it->second;
}

// Decides whether an account may save a record and, if so, fills in its creator and times. It
// writes nothing to the store: new owner ids are only collected for the caller. A large record
// passes through twice, once before its blob is written and once on the writer, and only the
// second verdict counts.
std::optional<Error> State::check(Overlay& o, const std::string& account, Record& r, bool createOnly,
                                  std::vector<std::string>* newClaims, RecordPtr* previous) const {
    auto formOrError = classifyName(r.name);
    if (auto* e = std::get_if<Error>(&formOrError))
        return std::move(*e);
    const NameForm& form = std::get<NameForm>(formOrError);
    auto claimsOrError = checkRecordForm(r, form);
    if (auto* e = std::get_if<Error>(&claimsOrError))
        return std::move(*e);

    const RecordPtr prev = findRecord(o, r.name);
    if (prev) {
        // A pairing record is written once; not even its creator can save over it.
        if (createOnly || form.isPairing())
            return Error::taken("a record named " + qs(r.name) + " exists already");
        if (prev->record.creator != account)
            return Error::denied("only the account that created " + qs(r.name) + " may save it");
    }
    // These three kinds answer an invite and need it to exist, in memory or earlier in the batch.
    // A join may come from any account, while approvals and declines are reserved for the one that
    // made the invite.
    if (form.kind == NameForm::Approval || form.kind == NameForm::Decline || form.kind == NameForm::Join) {
        const RecordPtr invite = findRecord(o, "invite-" + form.code);
        if (!invite)
            return Error::unknown("no invite with the code of " + qs(r.name));
        if (form.kind != NameForm::Join && invite->record.creator != account)
            return Error::denied("only the account that made the invite may answer its joins");
    }
    for (std::string& id : std::get<std::vector<std::string>>(claimsOrError)) {
        const std::string* owner = ownerOf(o, id);
        // A free id becomes a claim, an id already held by this account passes without one, and an
        // id of another account refuses the whole save.
        if (!owner)
            newClaims->push_back(std::move(id));
        else if (*owner != account)
            return Error::denied("the owner id " + qs(id) + " belongs to another account");
    }
    const double now = nowReferenceSeconds();
    r.modified = now;
    // A replaced record keeps its creation time and with it its place in query order, so cursors
    // handed out earlier still fit.
    r.created = prev ? prev->record.created : now;
    r.creator = account;
    *previous = prev;
    return std::nullopt;
}

void State::save(std::string account, Record r, std::string head, bool createOnly,
                 boost::asio::any_io_executor loop, SaveDone done) {
    auto job = std::make_unique<SaveJob>(*this, std::move(account), std::move(r), std::move(head), createOnly,
                                         std::move(loop), std::move(done));
    // Small records go straight to the writer, and any refusal comes from there.
    if (job->record.fieldsJson.size() <= kInlineFieldsBytes)
        return enqueue(std::move(job));
    const auto refuse = [](std::unique_ptr<SaveJob> job, Error e) {
        // Without an executor the callback runs right here, on the thread that found the refusal.
        if (!job->where)
            return job->done(std::move(e));
        // The job is moved into the handler in the same call that names its executor. The
        // reference reaches the object itself, which stays where it is when its unique_ptr moves.
        SaveJob& j = *job;
        boost::asio::post(j.where, [job = std::move(job), e = std::move(e)] { job->done(std::move(e)); });
    };
    // A save refused by what is stored now (quota, ownership, a taken name) is refused before
    // its blob costs the disk anything; the writer checks again with the batch in flight.
    {
        // An empty overlay means the check sees committed state only. The claims and predecessor
        // found here are dropped, as the writer works them out anew.
        Overlay none;
        std::vector<std::string> claims;
        RecordPtr prev;
        std::shared_lock g(m_lock);
        auto e = check(none, job->account, job->record, job->createOnly, &claims, &prev);
        if (!e)
            e = checkQuota(job->account, 0, qint64(job->record.fieldsJson.size()) - (prev ? prev->bytes : 0));
        if (e) {
            // The callback may run at once and read this state; taking the shared lock a second
            // time on this thread could block forever.
            g.unlock();
            return refuse(std::move(job), std::move(*e));
        }
    }
    // A large record's fields become a blob first; its row then commits like a small one.
    boost::asio::post(m_blobWriters, [this, refuse, job = std::move(job)]() mutable {
        // An empty reference means the write failed. From the next step on the job carries the
        // blob, and its finish() discards it if the save does not go through.
        job->blob = m_store->writeBlob(job->record.fieldsJson);
        if (job->blob.empty())
            return refuse(std::move(job), kStorageFailure);
        enqueue(std::move(job));
    });
}

// Growth is compared with the stored usage plus what the batch has pending. With a quota of 100,
// 70 used and 20 pending, a growth of 10 passes and 11 is refused.
std::optional<Error> State::checkQuota(const std::string& account, qint64 pending, qint64 growth) const {
    // A save that shrinks a record or keeps its size passes even over the quota, so an account can
    // always work its way back down.
    if (growth <= 0)
        return std::nullopt;
    const auto used = m_usage.find(account);
    if ((used == m_usage.end() ? 0 : used->second) + pending + growth > m_quota)
        return Error{Code::QuotaExceeded, "quota exceeded"};
    return std::nullopt;
}

void State::saveSubscription(Subscription s, Done done) {
    // Shared by the two lambdas: the first writes a refusal into it on the writer thread, the
    // second reads it after the commit.
    auto result = std::make_shared<std::optional<Error>>();
    enqueue([this, s = std::move(s), result](DurableStore& store, Overlay& o) {
                 const auto mine = m_subsByAccount.find(s.account);
                 bool known = false;
                 int count = 0;
                 const auto see = [&](const Subscription& other) {
                     if (other.account != s.account)
                         return;
                     ++count;
                     known = known || other.id == s.id;
                 };
                 if (mine != m_subsByAccount.end())
                     for (const SubscriptionPtr& p : mine->second)
                         see(*p);
                 // The overlay holds subscriptions of every account in the batch, which is why the
                 // helper compares the account.
                 for (const SubscriptionPtr& p : o.subscriptions)
                     see(*p);
                 // Saving a known id again replaces that subscription, so it is allowed at the
                 // limit too.
                 if (!known && count >= kMaxSubscriptionsPerAccount) {
                     *result = Error::invalid(QStringLiteral("an account may hold at most %1 subscriptions")
                                                  .arg(kMaxSubscriptionsPerAccount));
                     return true;
                 }
                 if (!store.writeSubscription(s))
                     return false;
                 o.subscriptions.push_back(std::make_shared<Subscription>(s));
                 return true;
             },
             [result, done = std::move(done)](bool committed) {
                 done(committed ? *result : std::optional<Error>(kStorageFailure));
             });
}

// Counts recent mails and records the new one in a single job. As jobs run one after another, two
// requests cannot both take the last free place. The callback gets the row id, which forgetMail()
// accepts.
void State::admitMail(const MailKeys& keys, const MailLimits& limits,
                      std::function<void(std::variant<qint64, Error>)> done) {
    auto result = std::make_shared<std::variant<qint64, Error>>(kStorageFailure);
    enqueue([keys, limits, result](DurableStore& store, Overlay&) {
                 using K = DurableStore::MailKey;
                 const double now = nowReferenceSeconds();
                 const double since = now - limits.window;
                 // A limit is the number allowed per window: at 20, the twentieth mail passes and
                 // the next is refused. A limit of 0 refuses all.
                 if (store.mailsSince(K::Sender, keys.sender, since) >= limits.perSender ||
                     store.mailsSince(K::Recipient, keys.recipient, since) >= limits.perRecipient ||
                     store.mailsSince(K::Code, keys.code, since) >= limits.perCode ||
                     store.mailsSince(K::Address, keys.address, since) >= limits.perAddress ||
                     store.mailsSince(K::Any, {}, since) >= limits.global) {
                     *result = Error{Code::RateLimited, "too many invite mails; try again in an hour", limits.window};
                     return true;
                 }
                 const qint64 id = store.addMail(now, keys.sender, keys.recipient, keys.code, keys.address);
                 if (id < 0)
                     return false;
                 *result = id;
                 return true;
             },
             [result, done = std::move(done)](bool committed) {
                 done(committed ? *result : std::variant<qint64, Error>(kStorageFailure));
             });
}

// No one waits for the outcome, so the second callable does nothing.
void State::forgetMail(qint64 id) {
    enqueue([id](DurableStore& store, Overlay&) { return store.forgetMail(id); }, [](bool) {});
}

// Adds or removes one version of a record in the value index. Removal rebuilds the keys from that
// version's own fields, so it must be given the old object, not its successor.
void State::index(const RecordPtr& r, bool add) {
    for (const Field& f : r->record.fields) {
        if (!isIndexed(f.name) || !f.value.queryable())
            continue;
        const std::string key = filterKey(r->record.type, f.name, f.value);
        // The id separates records created at the same instant.
        const std::pair<double, qint64> at{r->record.created, r->id};
        if (add) {
            m_byValue[key][at] = r;
        } else if (const auto list = m_byValue.find(key); list != m_byValue.end()) {
            list->second.erase(at);
            // Empty lists are removed, or each value ever used would leave an entry behind.
            if (list->second.empty())
                m_byValue.erase(list);
        }
    }
}

// Makes a version current in all three maps and hands back the one it replaced, so the caller can
// choose where that is freed. Needs the exclusive lock once readers exist.
RecordPtr State::insertRecord(RecordPtr r) {
    const auto [at, added] = m_records.try_emplace(r->record.name);
    RecordPtr old = std::exchange(at->second, r);
    // The old version must leave first: the new one usually has the same time and id, so removing
    // afterwards would take out the entry just added.
    if (old)
        index(old, false);
    index(r, true);
    auto& byType = m_byType[r->record.type];
    const std::pair<double, qint64> key{r->record.created, r->id};
    if (old && old->record.type == r->record.type) {
        // The node of the old version carries the new one: no allocation per save.
        if (auto node = byType.extract({old->record.created, old->id})) {
            node.key() = key;
            node.mapped() = std::move(r);
            byType.insert(std::move(node));
            return old;
        }
    } else if (old) {
        // The record changed its type, so its entry in the former type's list has to go.
        m_byType[old->record.type].erase({old->record.created, old->id});
    }
    byType[key] = std::move(r);
    return old;
}

// Files a subscription by account and by filter key. A subscription with the same id is replaced
// in place, which also takes the old one out of its bucket.
void State::insertSubscription(SubscriptionPtr s) {
    auto& list = m_subsByAccount[s->account];
    const auto unindex = [this](const SubscriptionPtr& old) {
        auto& bucket = m_subsByFilter[filterKey(old->recordType, old->field, old->value)];
        // Compares pointers, so a replacement filed under the same key, already in this bucket,
        // stays.
        std::erase(bucket, old);
    };
    m_subsByFilter[filterKey(s->recordType, s->field, s->value)].push_back(s);
    for (SubscriptionPtr& old : list) {
        if (old->id == s->id) {
            unindex(old);
            old = std::move(s);
            return;
        }
    }
    list.push_back(std::move(s));
}

// Moves a committed batch into memory; it runs on the writer thread only. One exclusive lock
// covers all the maps, so a reader sees the batch whole or not at all.
void State::apply(Overlay& o) {
    // Replaced records are released after the lock, where their memory is freed.
    std::vector<RecordPtr> replaced;
    // Reserved beforehand, so collecting the old versions does not allocate under the lock.
    replaced.reserve(o.records.size());
    {
        std::unique_lock g(m_lock);
        for (const auto& [account, change] : o.usage)
            m_usage[account] += change;
        m_accounts.merge(o.accounts);
        for (auto& [name, r] : o.records)
            replaced.push_back(insertRecord(r));
        for (auto& [id, account] : o.owners)
            m_owners[id] = account;
        for (SubscriptionPtr& s : o.subscriptions)
            insertSubscription(std::move(s));
    }
    // Readers that still hold a replaced version find the new one when its blob is gone.
    for (std::string& blob : o.staleBlobs)
        discardBlob(std::move(blob));
}

// Takes what is queued, runs it in one transaction, applies the overlay and reports to each job.
// One commit thus serves many saves when the load is high, while a single job does not wait for
// others to arrive.
void State::writerLoop() {
    for (;;) {
        std::vector<std::unique_ptr<Job>> batch;
        {
            std::unique_lock g(m_queueLock);
            m_queued.wait(g, [this] { return m_stopping || !m_queue.empty(); });
            // Waking up to an empty queue can only mean stopping. Jobs still queued at that point
            // are worked off first, so none loses its answer.
            if (m_queue.empty())
                return;
            // Everything that arrived during the last commit joins this one.
            while (!m_queue.empty() && batch.size() < kMaxJobsPerCommit) {
                batch.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        Overlay overlay;
        bool ok = m_store->begin();
        if (ok) {
            for (auto& job : batch)
                if (!(ok = job->run(*m_store, overlay)))
                    break;
            if (ok)
                ok = m_store->commit();
            if (!ok)
                m_store->rollback();
        }
        // Must come before the answers, so that a client told of its save finds it when it reads
        // next.
        if (ok)
            apply(overlay);
        // Saves are answered on the loops they came from: one hand-over per loop and batch.
        std::vector<std::pair<boost::asio::any_io_executor, std::vector<std::unique_ptr<Job>>>> perLoop;
        for (auto& job : batch) {
            boost::asio::any_io_executor loop = job->loop();
            if (!loop) {
                // Such a callback runs on the writer thread and holds up the next batch until it
                // returns.
                job->finish(ok);
                continue;
            }
            auto to = std::find_if(perLoop.begin(), perLoop.end(), [&](const auto& p) { return p.first == loop; });
            if (to == perLoop.end()) {
                perLoop.emplace_back(std::move(loop), std::vector<std::unique_ptr<Job>>());
                to = std::prev(perLoop.end());
            }
            to->second.push_back(std::move(job));
        }
        for (auto& [loop, jobs] : perLoop)
            boost::asio::post(loop, [jobs = std::move(jobs), ok] {
                // The handler owns its jobs, so they are finished and freed on the loop, not on
                // the writer.
                for (const auto& job : jobs)
                    job->finish(ok);
            });
    }
}

} // namespace vm::cloud
