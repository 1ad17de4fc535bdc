#include "store.h"

#include <QDir>
#include <QUuid>
#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <type_traits>
#include <variant>
#include <zlib.h>

namespace vm::cloud {

namespace {

constexpr int kCheckpointPages = 1000; // SQLite's own automatic checkpoint size

// A statement of the writer connection, prepared once. Values are bound by position (text is
// copied into SQLite at bind time); each use resets it, so its read lock ends with the use.
class Statement {
public:
    using Value = std::variant<std::nullptr_t, qint64, double, std::string_view>;

    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK) {
            qWarning("velmarin-cloud: cannot prepare %s: %s", sql, sqlite3_errmsg(db));
            m_stmt = nullptr;
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }
    explicit operator bool() const { return m_stmt != nullptr; }

    // Starts a use: the values bound by position, text copied into SQLite.
    bool bind(std::initializer_list<Value> values) {
        sqlite3_reset(m_stmt);
        m_rc = SQLITE_OK;
        int i = 1;
        for (const Value& v : values) {
            const int rc = std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, std::nullptr_t>)
                        return sqlite3_bind_null(m_stmt, i);
                    else if constexpr (std::is_same_v<T, qint64>)
                        return sqlite3_bind_int64(m_stmt, i, x);
                    else if constexpr (std::is_same_v<T, double>)
                        return sqlite3_bind_double(m_stmt, i, x);
                    else
                        return sqlite3_bind_text(m_stmt, i, x.data(), int(x.size()), SQLITE_TRANSIENT);
                },
                v);
            if (rc != SQLITE_OK) {
                m_rc = rc;
                return report();
            }
            ++i;
        }
        return true;
    }
    // The next row: false at the end or on failure (failed() tells which).
    bool next() {
        m_rc = sqlite3_step(m_stmt);
        if (m_rc == SQLITE_ROW)
            return true;
        if (m_rc != SQLITE_DONE)
            report();
        return false;
    }
    bool failed() const { return m_rc != SQLITE_DONE && m_rc != SQLITE_ROW && m_rc != SQLITE_OK; }
    // Ends a use early, releasing what it holds.
    void finish() { sqlite3_reset(m_stmt); }
    // A statement that returns no rows, in one call.
    bool run(std::initializer_list<Value> values) {
        const bool ok = bind(values) && !next() && !failed();
        finish();
        return ok;
    }

    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) const { return sqlite3_column_double(m_stmt, column); }
    std::string text(int column) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return p ? std::string(p, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }

private:
    bool report() const {
        qWarning("velmarin-cloud: storage failure: %s", sqlite3_errmsg(m_db));
        return false;
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_DONE;
};

std::string_view sv(const std::string& s) { return s; }

// Copies the WAL back into the database file on a thread and connection of its own, so the
// writer's commits never wait for a checkpoint. The WAL is synced at every commit; a checkpoint
// only moves durable pages. PASSIVE: it never blocks the writer.
class Checkpointer {
public:
    explicit Checkpointer(std::string path) : m_path(std::move(path)), m_thread([this] { run(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard g(m_lock);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    // The writer connection's commit hook: a WAL of this many pages wants copying back.
    static int onCommit(void* self, sqlite3*, const char*, int pages) {
        if (pages >= kCheckpointPages) {
            auto* c = static_cast<Checkpointer*>(self);
            {
                std::lock_guard g(c->m_lock);
                c->m_due = true;
            }
            c->m_wake.notify_one();
        }
        return SQLITE_OK;
    }

private:
    void run() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            qWarning("velmarin-cloud: the checkpoint connection failed: %s", sqlite3_errmsg(db));
            sqlite3_close(db);
            return;
        }
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        for (;;) {
            {
                std::unique_lock g(m_lock);
                m_wake.wait(g, [this] { return m_due || m_stopping; });
                if (m_stopping)
                    break;
                m_due = false;
            }
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        sqlite3_close(db);
    }

    std::string m_path;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stopping = false;
    std::thread m_thread;
};

class SqliteStore final : public DurableStore {
public:
    ~SqliteStore() override {
        m_checkpointer.reset();
        m_statements.clear(); // every statement is finalized before the connection closes
        sqlite3_close(m_db);
    }

    bool open(const QString& folder, QString* error);

    bool load(const Sink& sink, QString* error) override;
    bool begin() override { return m_begin->run({}); }
    bool commit() override { return m_commit->run({}); }
    void rollback() override { m_rollback->run({}); }

    bool addAccount(const std::string& account, double now) override { return m_addAccount->run({sv(account), now}); }
    bool addOwner(const std::string& ownerId, const std::string& account) override {
        return m_addOwner->run({sv(ownerId), sv(account)});
    }
    qint64 writeRecord(const Record& r, qint64 id, const BlobRef& blob) override {
        const std::string queryable = blob.empty() ? std::string() : renderQueryableFields(r);
        const Statement::Value fields = blob.empty() ? sv(r.fieldsJson) : sv(queryable);
        const Statement::Value blobName = blob.empty() ? Statement::Value() : sv(blob.name);
        const Statement::Value sum = blob.sum ? Statement::Value(qint64(*blob.sum)) : Statement::Value();
        // The fields text's length: the quota's count and, with a blob, the blob's length.
        const qint64 bytes = qint64(r.fieldsJson.size());
        if (id >= 0)
            return m_updateRecord->run({sv(r.type), fields, r.modified, blobName, bytes, sum, id}) ? id : -1;
        if (!m_insertRecord->run(
                {sv(r.name), sv(r.type), fields, sv(r.creator), r.created, r.modified, blobName, bytes, sum}))
            return -1;
        return sqlite3_last_insert_rowid(m_db);
    }
    bool writeSubscription(const Subscription& s) override {
        const std::string body = s.json();
        return m_writeSubscription->run({sv(s.account), sv(s.id), sv(s.recordType), sv(body)});
    }
    int mailsSince(MailKey key, const QString& value, double since) override {
        Statement& q = *m_mailsSince[int(key)];
        const QByteArray text = value.toUtf8();
        const bool bound = key == MailKey::Any ? q.bind({since}) : q.bind({std::string_view(text), since});
        // Unknown counts as over the limit: never mail on a broken store.
        const int n = bound && q.next() ? int(q.integer(0)) : INT_MAX;
        q.finish();
        return n;
    }
    qint64 addMail(double at, const QString& sender, const QString& recipient, const QString& code,
                   const QString& address) override {
        const QByteArray s = sender.toUtf8(), r = recipient.toUtf8(), c = code.toUtf8(), a = address.toUtf8();
        if (!m_addMail->run({at, std::string_view(s), std::string_view(r), std::string_view(c), std::string_view(a)}))
            return -1;
        return sqlite3_last_insert_rowid(m_db);
    }
    bool forgetMail(qint64 id) override { return m_forgetMail->run({id}); }

    BlobRef writeBlob(std::string_view text) override;
    std::variant<std::string, BlobFault> readBlob(const BlobRef& blob) const override;
    std::optional<BlobFault> checkBlob(const BlobRef& blob) const override;
    void removeBlob(const std::string& name) override {
        if (isBlobName(name))
            ::unlink((m_blobs + '/' + name).c_str());
    }

private:
    // Reads the blob a slice at a time into `text` (or only through the sum when null).
    std::optional<BlobFault> readChecked(const BlobRef& blob, std::string* text) const;

    static bool isBlobName(std::string_view name) {
        return name.size() == 37 && name.substr(32) == ".json" &&
               std::all_of(name.begin(), name.begin() + 32, [](char c) { return std::isxdigit(uchar(c)) && !std::isupper(uchar(c)); });
    }

    Statement* prepare(const char* sql) {
        m_statements.push_back(std::make_unique<Statement>(m_db, sql));
        return *m_statements.back() ? m_statements.back().get() : nullptr;
    }
    bool exec(const char* sql, QString* error) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }

    sqlite3* m_db = nullptr;
    std::vector<std::unique_ptr<Statement>> m_statements;
    Statement* m_begin = nullptr;
    Statement* m_commit = nullptr;
    Statement* m_rollback = nullptr;
    Statement* m_addAccount = nullptr;
    Statement* m_addOwner = nullptr;
    Statement* m_insertRecord = nullptr;
    Statement* m_updateRecord = nullptr;
    Statement* m_writeSubscription = nullptr;
    Statement* m_mailsSince[5] = {};
    Statement* m_addMail = nullptr;
    Statement* m_forgetMail = nullptr;
    std::unique_ptr<Checkpointer> m_checkpointer;
    std::string m_blobs; // the blobs' folder
};

BlobRef SqliteStore::writeBlob(std::string_view text) {
    BlobRef blob;
    const std::string name = QUuid::createUuid().toByteArray(QUuid::Id128).toStdString() + ".json";
    const std::string path = m_blobs + '/' + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return blob;
    // Written a slice at a time, each on disk before the next: a commit of small saves meanwhile
    // (whose sync flushes the file system's journal) never waits behind the whole file's bytes.
    // The sum is taken of each slice while it is in the cache.
    constexpr size_t kSlice = 1 << 20;
    uLong sum = crc32(0, nullptr, 0);
    bool ok = true;
    for (size_t at = 0; ok && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, std::min(kSlice, text.size() - at));
        ok = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0) {
            sum = crc32(sum, reinterpret_cast<const Bytef*>(text.data() + at), uInt(n));
            ::sync_file_range(fd, off64_t(at), n, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                     SYNC_FILE_RANGE_WAIT_AFTER);
            at += size_t(n);
        }
    }
    // The row that names it commits only after the file and its name are on disk.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) {
        const int dir = ::open(m_blobs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0)
            ::close(dir);
    }
    if (!ok) {
        qWarning("velmarin-cloud: storage failure: cannot write %s", path.c_str());
        ::unlink(path.c_str());
        return blob;
    }
    blob.name = name;
    blob.size = qint64(text.size());
    blob.sum = quint32(sum);
    return blob;
}

std::optional<BlobFault> SqliteStore::readChecked(const BlobRef& blob, std::string* text) const {
    // Lost, cut short or grown, or holding other bytes: damaged until the record is saved again.
    // Only what may pass (no descriptor or memory to spare) is worth trying again.
    const auto failed = [](int error) {
        return error == EMFILE || error == ENFILE || error == ENOMEM || error == EACCES ? BlobFault::Unreadable
                                                                                         : BlobFault::Damaged;
    };
    if (!isBlobName(blob.name))
        return BlobFault::Damaged;
    const int fd = ::open((m_blobs + '/' + blob.name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    std::optional<BlobFault> fault;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fault = failed(errno);
    else if (st.st_size != blob.size)
        fault = BlobFault::Damaged;
    std::string slice;
    if (text)
        text->resize(size_t(blob.size));
    else
        slice.resize(std::min<size_t>(size_t(blob.size), 1 << 20));
    uLong sum = crc32(0, nullptr, 0);
    for (size_t at = 0; !fault && at < size_t(blob.size);) {
        char* to = text ? text->data() + at : slice.data();
        const size_t want = text ? size_t(blob.size) - at : std::min(slice.size(), size_t(blob.size) - at);
        const ssize_t n = ::read(fd, to, want);
        if (n > 0) {
            sum = crc32(sum, reinterpret_cast<const Bytef*>(to), uInt(n));
            at += size_t(n);
        } else if (n == 0) {
            fault = BlobFault::Damaged; // cut short while being read
        } else if (errno != EINTR) {
            fault = failed(errno);
        }
    }
    ::close(fd);
    if (fault)
        return fault;
    if (blob.sum ? quint32(sum) != *blob.sum : text && !parseJson(*text).value_or(json::value()).is_object())
        return BlobFault::Damaged; // a blob without a sum must at least be a fields object
    return std::nullopt;
}

std::variant<std::string, BlobFault> SqliteStore::readBlob(const BlobRef& blob) const {
    std::string text;
    if (const auto fault = readChecked(blob, &text))
        return *fault;
    return text;
}

std::optional<BlobFault> SqliteStore::checkBlob(const BlobRef& blob) const {
    if (!blob.sum) {
        const auto read = readBlob(blob);
        return std::holds_alternative<BlobFault>(read) ? std::optional(std::get<BlobFault>(read)) : std::nullopt;
    }
    return readChecked(blob, nullptr);
}

bool SqliteStore::open(const QString& folder, QString* error) {
    if (!QDir().mkpath(folder)) {
        *error = "cannot create the data folder " + folder;
        return false;
    }
    const std::string path = QDir(folder).filePath("cloud.sqlite").toStdString();
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory");
        return false;
    }
    sqlite3_busy_timeout(m_db, 5000);
    const char* setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=FULL",
        // Saves rewrite pages all over the records table: read them through a mapping rather
        // than a read call each (a larger page cache costs every commit a scan of it).
        "PRAGMA mmap_size=1073741824",
        "CREATE TABLE IF NOT EXISTS accounts(hash TEXT PRIMARY KEY, created REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS records(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
        " type TEXT NOT NULL, fields TEXT NOT NULL, creator TEXT NOT NULL, created REAL NOT NULL,"
        " modified REAL NOT NULL)",
        "CREATE INDEX IF NOT EXISTS records_by_type ON records(type, created, id)",
        "CREATE TABLE IF NOT EXISTS owners(owner_id TEXT PRIMARY KEY, account TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS subscriptions(id INTEGER PRIMARY KEY, account TEXT NOT NULL,"
        " sub_id TEXT NOT NULL, record_type TEXT NOT NULL, body TEXT NOT NULL, UNIQUE(account, sub_id))",
        "CREATE INDEX IF NOT EXISTS subscriptions_by_type ON subscriptions(record_type)",
        "CREATE TABLE IF NOT EXISTS mails(id INTEGER PRIMARY KEY, at REAL NOT NULL,"
        " sender TEXT NOT NULL, recipient TEXT NOT NULL, code TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS mails_by_time ON mails(at)",
    };
    for (const char* sql : setup)
        if (!exec(sql, error))
            return false;
    // Columns added since the first databases were written; each fails harmlessly where present.
    // Databases from before the per-address mail limit lack its column.
    exec("ALTER TABLE mails ADD COLUMN address TEXT NOT NULL DEFAULT ''", nullptr);
    // Likewise records lack where their large fields are kept and their size (counted towards
    // the account's quota; NULL: the length of `fields`).
    exec("ALTER TABLE records ADD COLUMN blob TEXT", nullptr);
    exec("ALTER TABLE records ADD COLUMN bytes INTEGER", nullptr);
    // And a blob's CRC-32 (NULL: written before sums were kept; its length is `bytes`).
    exec("ALTER TABLE records ADD COLUMN blob_sum INTEGER", nullptr);
    m_blobs = QDir(folder).filePath("blobs").toStdString();
    if (!QDir().mkpath(QString::fromStdString(m_blobs))) {
        *error = "cannot create the blob folder " + QString::fromStdString(m_blobs);
        return false;
    }

    // Checkpoints move off the writer: the commit hook replaces SQLite's automatic checkpoint.
    m_checkpointer = std::make_unique<Checkpointer>(path);
    sqlite3_wal_hook(m_db, &Checkpointer::onCommit, m_checkpointer.get());

    m_begin = prepare("BEGIN");
    m_commit = prepare("COMMIT");
    m_rollback = prepare("ROLLBACK");
    m_addAccount = prepare("INSERT OR IGNORE INTO accounts(hash, created) VALUES(?, ?)");
    m_addOwner = prepare("INSERT INTO owners(owner_id, account) VALUES(?, ?)");
    m_insertRecord = prepare("INSERT INTO records(name, type, fields, creator, created, modified, blob, bytes,"
                             " blob_sum) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    m_updateRecord = prepare("UPDATE records SET type = ?, fields = ?, modified = ?, blob = ?, bytes = ?, blob_sum = ?"
                             " WHERE id = ?");
    // An existing id keeps its row (and so its place in the listing).
    m_writeSubscription = prepare("INSERT INTO subscriptions(account, sub_id, record_type, body) VALUES(?, ?, ?, ?)"
                                  " ON CONFLICT(account, sub_id) DO UPDATE SET record_type = excluded.record_type,"
                                  " body = excluded.body");
    m_mailsSince[int(MailKey::Sender)] = prepare("SELECT COUNT(*) FROM mails WHERE sender = ? AND at > ?");
    m_mailsSince[int(MailKey::Recipient)] = prepare("SELECT COUNT(*) FROM mails WHERE recipient = ? AND at > ?");
    m_mailsSince[int(MailKey::Code)] = prepare("SELECT COUNT(*) FROM mails WHERE code = ? AND at > ?");
    m_mailsSince[int(MailKey::Address)] = prepare("SELECT COUNT(*) FROM mails WHERE address = ? AND at > ?");
    m_mailsSince[int(MailKey::Any)] = prepare("SELECT COUNT(*) FROM mails WHERE at > ?");
    m_addMail = prepare("INSERT INTO mails(at, sender, recipient, code, address) VALUES(?, ?, ?, ?, ?)");
    m_forgetMail = prepare("DELETE FROM mails WHERE id = ?");
    const bool prepared = std::all_of(m_statements.begin(), m_statements.end(), [](const auto& q) { return bool(*q); });
    if (!prepared) {
        *error = "cannot prepare the statements";
        return false;
    }
    return true;
}

bool SqliteStore::load(const Sink& sink, QString* error) {
    // Runs one query to its end, row by row; a row may refuse (having said why).
    const auto read = [&](const char* sql, const auto& row) {
        Statement q(m_db, sql);
        if (q && q.bind({})) {
            while (q.next())
                if (!row(q))
                    return false;
            if (!q.failed())
                return true;
        }
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    };
    if (!read("SELECT hash FROM accounts", [&](const Statement& q) {
            sink.account(q.text(0));
            return true;
        }))
        return false;
    // Rows hold small fields texts only (large ones are blobs), so this reads little.
    std::unordered_set<std::string> blobs;
    if (!read("SELECT name, type, fields, creator, created, modified, id, blob, bytes, blob_sum FROM records"
              " ORDER BY id",
              [&](const Statement& q) {
                  std::string fields = q.text(2);
                  const qint64 bytes = q.isNull(8) ? qint64(fields.size()) : q.integer(8);
                  auto r = storedRecord(q.text(1), q.text(0), std::move(fields));
                  if (!r) {
                      *error = "the stored fields of record " + QString::fromStdString(q.text(0)) + " are not JSON";
                      return false;
                  }
                  r->creator = q.text(3);
                  r->created = q.real(4);
                  r->modified = q.real(5);
                  BlobRef blob;
                  blob.name = q.text(7);
                  if (!blob.empty()) {
                      blob.size = bytes;
                      if (!q.isNull(9))
                          blob.sum = quint32(q.integer(9));
                      blobs.insert(blob.name);
                  }
                  sink.record(std::move(*r), q.integer(6), std::move(blob), bytes);
                  return true;
              }))
        return false;
    // Blobs of saves that never committed (a crash, a refusal) or of replaced versions.
    for (const QString& file : QDir(QString::fromStdString(m_blobs)).entryList(QDir::Files))
        if (!blobs.count(file.toStdString()))
            removeBlob(file.toStdString());
    if (!read("SELECT owner_id, account FROM owners", [&](const Statement& q) {
            sink.owner(q.text(0), q.text(1));
            return true;
        }))
        return false;
    return read("SELECT account, body FROM subscriptions ORDER BY id", [&](const Statement& q) {
        const auto body = parseJson(q.text(1));
        auto s = Subscription::fromJson(body ? &*body : nullptr);
        if (auto* sub = std::get_if<Subscription>(&s)) {
            sub->account = q.text(0);
            sink.subscription(std::move(*sub));
        }
        return true;
    });
}

} // namespace

std::string Subscription::json() const {
    std::string out = "{\"subscriptionId\":\"";
    out.append(id); // checked ids and names need no escaping
    out.append("\",\"recordType\":\"");
    out.append(recordType);
    out.append("\",\"filter\":{\"field\":\"");
    out.append(field);
    out.append("\",\"value\":");
    appendTypedValue(out, value);
    out.append("},\"firesOn\":[");
    out.append(onCreate && onUpdate ? "\"create\",\"update\"" : onCreate ? "\"create\"" : onUpdate ? "\"update\"" : "");
    out.append("],\"contentAvailable\":");
    out.append(contentAvailable ? "true" : "false");
    out.append(",\"badge\":");
    out.append(badge ? "true" : "false");
    out.push_back('}');
    return out;
}

std::variant<Subscription, Error> Subscription::fromJson(const json::value* v) {
    if (!v || !v->is_object())
        return Error::invalid("\"subscription\" must be an object");
    const auto text = [&](const json::value* from, std::string_view key) {
        const json::value* m = member(from, key);
        return m && m->is_string() ? std::string(m->get_string()) : std::string();
    };
    Subscription s;
    s.id = text(v, "subscriptionId");
    s.recordType = text(v, "recordType");
    if (!isSubscriptionId(s.id))
        return Error::invalid("subscriptionId is missing or outside [A-Za-z0-9._-]{1,128}");
    if (!isRecordType(s.recordType))
        return Error::invalid("recordType is missing or outside [A-Za-z][A-Za-z0-9_]{0,63}");
    const json::value* filter = member(v, "filter");
    s.field = text(filter, "field");
    if (!isFieldName(s.field))
        return Error::invalid("filter.field is missing or not a field name");
    auto value = parseTypedValue(member(filter, "value"), true);
    if (auto* e = std::get_if<Error>(&value))
        return Error::invalid("filter.value: " + e->reason);
    s.value = std::get<TypedValue>(std::move(value));
    if (s.value.type == TypedValue::Type::String && s.value.text.size() > size_t(kMaxFilterValueBytes))
        return Error::invalid(QStringLiteral("filter.value may hold at most %1 bytes").arg(kMaxFilterValueBytes));
    if (const json::value* f = member(v, "firesOn")) {
        if (!f->is_array() || f->get_array().empty())
            return Error::invalid("firesOn must be a non-empty array of \"create\" and \"update\"");
        s.onCreate = s.onUpdate = false;
        for (const json::value& e : f->get_array()) {
            if (e.is_string() && e.get_string() == "create")
                s.onCreate = true;
            else if (e.is_string() && e.get_string() == "update")
                s.onUpdate = true;
            else
                return Error::invalid("firesOn may hold only \"create\" and \"update\"");
        }
    }
    for (auto [key, flag] : {std::pair{"contentAvailable", &s.contentAvailable}, std::pair{"badge", &s.badge}}) {
        const json::value* b = member(v, key);
        if (!b || b->is_null())
            continue;
        if (!b->is_bool())
            return Error::invalid(QStringLiteral("%1 must be a boolean").arg(QLatin1String(key)));
        *flag = b->get_bool();
    }
    return s;
}

bool Subscription::matches(const Record& r, bool created) const {
    if (r.type != recordType || !(created ? onCreate : onUpdate))
        return false;
    const TypedValue* v = r.field(field);
    return v && sameTypedValue(*v, value);
}

std::unique_ptr<DurableStore> openSqliteStore(const QString& folder, QString* error) {
    auto store = std::make_unique<SqliteStore>();
    if (!store->open(folder, error))
        return nullptr;
    return store;
}

} // namespace vm::cloud
