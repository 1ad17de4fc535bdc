// What the service keeps of large records: files damaged or lost outside it are found and
// reported per record, memory follows records rather than their bytes whatever their shape, and
// a save that will be refused costs no disk.

#include "support/cloud_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vm::test {
namespace {

QString base64Of(int bytes, char seed) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(seed + i * 7 + (i >> 9));
    return QString::fromLatin1(raw.toBase64());
}

// The stopped service's database, opened apart from it.
struct Database {
    explicit Database(const QString& dataFolder) {
        if (sqlite3_open_v2((dataFolder + "/cloud.sqlite").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Database() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

// Record name -> blob file, read from the stopped service's database.
QMap<QString, QString> blobsByRecord(const QString& dataFolder) {
    QMap<QString, QString> out;
    Database d(dataFolder);
    sqlite3_stmt* q = nullptr;
    if (d.db && sqlite3_prepare_v2(d.db, "SELECT name, blob FROM records WHERE blob IS NOT NULL", -1, &q, nullptr) ==
                    SQLITE_OK) {
        while (sqlite3_step(q) == SQLITE_ROW)
            out.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))),
                       dataFolder + "/blobs/" + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 1))));
    }
    sqlite3_finalize(q);
    return out;
}

void runSql(const QString& dataFolder, const QString& sql) {
    Database d(dataFolder);
    ASSERT_TRUE(d.db);
    ASSERT_EQ(sqlite3_exec(d.db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql.toStdString() << ": " << sqlite3_errmsg(d.db);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Files of large records damaged in every way while the service is stopped: each is found (and
// counted in the log at start), answers code 1 for itself alone, and a new save repairs it.
TEST(DamagedBlobs, AreFoundAndReportedPerRecordUntilSavedAgain) {
    QTemporaryDir data;
    CloudProcess::Options options{{}, data.path(), 15000};
    options.keepLog = true;
    CloudProcess cloud(options);
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    const QByteArray token = newToken();
    const QString ownerId = newOwnerId();
    const auto fields = [&](char seed) {
        return QJsonObject{{"ownerId", typed("string", ownerId)},
                           {"label", typed("string", "hello world")},
                           {"image", typed("asset", base64Of(48 * 1024, seed))}};
    };
    using Damage = std::function<void(const QString& file)>;
    struct Case {
        QString record;
        Damage damage; // none: left intact
        bool withoutSum = false; // as written before the service kept sums
    };
    const Case cases[] = {
        {"m-intact", nullptr},
        {"m-truncated", [](const QString& f) { ASSERT_TRUE(QFile::resize(f, QFileInfo(f).size() / 2)); }},
        {"m-emptied", [](const QString& f) { ASSERT_TRUE(QFile::resize(f, 0)); }},
        {"m-deleted", [](const QString& f) { ASSERT_TRUE(QFile::remove(f)); }},
        {"m-grown", [](const QString& f) { writeAll(f, readAll(f) + "}}}"); }},
        {"m-corrupted", [](const QString& f) {
             QByteArray b = readAll(f);
             b.replace(b.size() / 2, 8, QByteArray("\x00\xff\"}\x01{[\\", 8));
             writeAll(f, b);
         }},
        {"m-changed", [](const QString& f) { // still JSON, same length
             QByteArray b = readAll(f);
             ASSERT_TRUE(b.contains("hello world"));
             writeAll(f, b.replace("hello world", "HELLO WORLD"));
         }},
        {"m-unsummed-intact", nullptr, true},
        {"m-unsummed-cut", [](const QString& f) { writeAll(f, readAll(f).left(100) + QByteArray(100, ' ')); }, true},
    };
    {
        Http http(cloud.httpBase());
        for (const Case& c : cases)
            ASSERT_EQ(http.post("/v1/records/save", saveBody("Metric", c.record, fields('a')), token).status, 200);
    }
    cloud.kill();
    const auto files = blobsByRecord(data.path());
    ASSERT_EQ(files.size(), std::size(cases));
    int damaged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.toStdString());
        if (c.withoutSum)
            runSql(data.path(), "UPDATE records SET blob_sum = NULL WHERE name = '" + c.record + "'");
        if (c.damage) {
            c.damage(files.value(c.record));
            ++damaged;
        }
    }
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    EXPECT_TRUE(cloud.waitForLog(QStringLiteral("%1 of %2 blobs missing or damaged").arg(damaged).arg(std::size(cases))))
        << cloud.logText().toStdString();

    Http http(cloud.httpBase());
    QJsonArray names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.toStdString());
        names.append(c.record);
        const HttpReply one = http.get("/v1/records/" + c.record, token);
        if (!c.damage) {
            ASSERT_EQ(one.status, 200);
            EXPECT_EQ(one.json["record"].toObject()["fields"].toObject(), fields('a'));
            continue;
        }
        EXPECT_EQ(one.status, 500);
        EXPECT_EQ(one.code(), 1);
        EXPECT_TRUE(one.json["error"].toObject()["reason"].toString().contains(c.record));
        EXPECT_TRUE(one.retryAfterHeader.isEmpty());
        EXPECT_FALSE(one.json["error"].toObject().contains("retryAfter"));
    }

    // A batch fetch and a query page answer every other record as usual.
    const HttpReply many = http.post("/v1/records/fetch", {{"recordNames", names}}, token);
    ASSERT_EQ(many.status, 200);
    const QJsonArray results = many.json["results"].toArray();
    ASSERT_EQ(results.size(), std::size(cases));
    const HttpReply page = http.post("/v1/records/query",
                                     {{"recordType", "Metric"},
                                      {"filter", QJsonObject{{"field", "ownerId"}, {"value", typed("string", ownerId)}}}},
                                     token);
    ASSERT_EQ(page.status, 200) << page.body.toStdString();
    QStringList found, reported;
    for (const QJsonValue& r : page.json["records"].toArray())
        found << r.toObject()["recordName"].toString();
    for (const QJsonValue& e : page.json["errors"].toArray()) {
        reported << e.toObject()["recordName"].toString();
        EXPECT_EQ(e.toObject()["error"].toObject()["code"].toInt(), 1);
    }
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.record.toStdString());
        const QJsonObject result = results[i].toObject();
        EXPECT_EQ(result["recordName"].toString(), c.record);
        if (c.damage) {
            EXPECT_EQ(result["error"].toObject()["code"].toInt(), 1);
            EXPECT_FALSE(result.contains("record"));
        } else {
            EXPECT_EQ(result["record"].toObject()["fields"].toObject(), fields('a'));
        }
        EXPECT_EQ(found.contains(c.record), !c.damage);
        EXPECT_EQ(reported.contains(c.record), bool(c.damage));
    }

    // Saving a damaged record again repairs it.
    for (const Case& c : cases) {
        if (!c.damage)
            continue;
        SCOPED_TRACE(c.record.toStdString());
        ASSERT_EQ(http.post("/v1/records/save", saveBody("Metric", c.record, fields('b')), token).status, 200);
        const HttpReply again = http.get("/v1/records/" + c.record, token);
        EXPECT_EQ(again.status, 200);
        EXPECT_EQ(again.json["record"].toObject()["fields"].toObject(), fields('b'));
    }
}

// Resident memory of the service, in bytes.
qint64 residentBytes(qint64 pid) {
    const QByteArray status = readAll(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// However a large record's fields are laid out, once stored it keeps none of its asset bytes.
TEST(LargeRecords, KeepNoAssetBytesWhateverTheirShape) {
    // Freed buffers go back to the system at once, under the address sanitizer too, so the
    // service's resident memory shows what it holds.
    QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    asan += QStringLiteral("%1quarantine_size_mb=0:thread_local_quarantine_size_kb=0").arg(asan.isEmpty() ? "" : ":");
    CloudProcess::Options options{{"--quota-mb", "4096"}, {}, 15000};
    options.environment = {"ASAN_OPTIONS=" + asan};
    CloudProcess cloud(options);
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    Http http(cloud.httpBase());
    const QByteArray token = newToken();
    constexpr int kAssetBytes = 2 << 20;
    constexpr int kRecords = 4;
    const QString asset = base64Of(kAssetBytes, 'z');
    const QJsonObject number = typed("int64", 7), text = typed("string", "short"), real = typed("double", 2.5);
    const QJsonObject image = typed("asset", asset);
    const QJsonObject blob = typed("bytes", base64Of(200 * 1024, 'q'));
    struct Shape {
        const char* what;
        QJsonObject fields;
        QJsonObject resaved; // non-empty: each record is then saved again with these
    };
    const Shape shapes[] = {
        {"asset alone", {{"image", image}}, {}},
        {"asset first, then a short number", {{"a", image}, {"n", number}}, {}},
        {"asset last", {{"a", number}, {"z", image}}, {}},
        {"asset in the middle", {{"a", text}, {"m", image}, {"z", number}}, {}},
        {"several assets among short fields", {{"a", image}, {"b", number}, {"c", image}, {"d", real}, {"e", text}}, {}},
        {"asset, bytes and short fields", {{"a", image}, {"b", blob}, {"c", number}, {"d", text}}, {}},
        {"saved again smaller", {{"a", image}, {"n", number}}, {{"n", number}}},
        {"saved again with a smaller asset", {{"a", image}, {"n", number}},
         {{"a", typed("asset", base64Of(64 * 1024, 'y'))}, {"n", number}}},
    };
    // A first round lets the service's allocators and caches settle.
    ASSERT_EQ(http.post("/v1/records/save", saveBody("Shape", "warm-up", shapes[1].fields), token).status, 200);
    int row = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const qint64 before = residentBytes(cloud.processId());
        for (int i = 0; i < kRecords; ++i) {
            const QString name = QStringLiteral("shape-%1-%2").arg(row).arg(i);
            ASSERT_EQ(http.post("/v1/records/save", saveBody("Shape", name, shape.fields), token).status, 200);
            if (!shape.resaved.isEmpty()) {
                ASSERT_EQ(http.post("/v1/records/save", saveBody("Shape", name, shape.resaved), token).status, 200);
            }
        }
        const qint64 grown = residentBytes(cloud.processId()) - before;
        // Held assets would add at least their Base64 text per record (2.7 MiB each here).
        EXPECT_LT(grown, qint64(asset.size()) * kRecords / 3) << "grew by " << grown / 1024 << " KiB";
        ++row;
    }
    // And the records are all there as saved.
    const HttpReply first = http.get("/v1/records/shape-3-0", token);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.json["record"].toObject()["fields"].toObject(), shapes[3].fields);
}

// Watches a folder for files created in it.
class CreationWatch {
public:
    explicit CreationWatch(const QString& folder) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE);
    }
    ~CreationWatch() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    // Files created since the last call (each event is queued before the creating call returns).
    int created() {
        int n = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
                ++n;
        return n;
    }

private:
    int m_fd = -1;
};

// A large save that what is stored already refuses (quota, ownership, a taken name) is refused
// before its blob is written.
TEST(LargeSaves, RefusedOnesWriteNoBlob) {
    QTemporaryDir data;
    CloudProcess cloud({{"--quota-mb", "1"}, data.path(), 15000});
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    Http http(cloud.httpBase());
    const QByteArray token = newToken(), other = newToken();
    const auto large = [](int kib) { return QJsonObject{{"image", typed("asset", base64Of(kib * 1024, 'p'))}}; };
    CreationWatch watch(data.path() + "/blobs");
    ASSERT_TRUE(watch.valid());
    ASSERT_EQ(http.post("/v1/records/insert", saveBody("T", "mine", large(500)), token).status, 200);
    ASSERT_EQ(watch.created(), 1); // the watch sees a blob being written
    struct Case {
        const char* what;
        QByteArray who;
        const char* path;
        QString record;
        int kib;
        int status, code;
    };
    const Case cases[] = {
        {"past the quota", token, "/v1/records/save", "more", 400, 413, 25},
        {"another account's record", other, "/v1/records/save", "mine", 100, 403, 10},
        {"a taken name, create-only", token, "/v1/records/insert", "mine", 100, 409, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply r = http.post(c.path, saveBody("T", c.record, large(c.kib)), c.who);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.code(), c.code);
        EXPECT_EQ(watch.created(), 0);
    }
    // Within the quota it is written as before.
    EXPECT_EQ(http.post("/v1/records/save", saveBody("T", "mine", large(600)), token).status, 200);
    EXPECT_EQ(watch.created(), 1);
}

} // namespace
} // namespace vm::test
