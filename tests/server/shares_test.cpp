// No one client takes more than its share of the data path: bodies are bounded by what they
// hold, queries by what they find, accounts by a storage quota and new accounts by address, and
// large records live in blobs of the store rather than in memory.

#include "support/cloud_fixture.h"
#include "state.h"

#include <QDir>
#include <QJsonDocument>
#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>
#include <atomic>
#include <thread>

namespace vm::test {
namespace {

// A waiting writer goes before readers that come after it; glibc's default lets a stream of
// readers starve it.
TEST(WriterFirstMutex, AWaitingWriterKeepsNewReadersOut) {
    cloud::WriterFirstMutex lock;
    lock.lock_shared();
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        lock.lock();
        wrote = true;
        lock.unlock();
    });
    // Once the writer waits, a new reader does not get in.
    bool keptOut = false;
    for (int i = 0; i < 10000 && !keptOut; ++i) {
        keptOut = !lock.try_lock_shared();
        if (!keptOut) {
            lock.unlock_shared();
            std::this_thread::yield();
        }
    }
    EXPECT_TRUE(keptOut);
    EXPECT_FALSE(wrote);
    lock.unlock_shared();
    writer.join();
    EXPECT_TRUE(wrote);
}

class Shares : public CloudTest {
protected:
    QStringList serviceArgs() const override { return {"--quota-mb", "1", "--accounts-per-address", "50"}; }
    QByteArray token = newToken();

    // Many saves at once, so the writer commits them in a few batches.
    void saveMany(const QList<QJsonObject>& bodies) {
        QNetworkAccessManager nam;
        QEventLoop loop;
        int left = int(bodies.size());
        int failed = 0;
        for (const QJsonObject& body : bodies) {
            QNetworkRequest req(QUrl(cloud->httpBase() + "/v1/records/save"));
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            req.setRawHeader("Authorization", "Bearer " + token);
            QNetworkReply* reply = nam.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                failed += reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200;
                reply->deleteLater();
                if (--left == 0)
                    loop.quit();
            });
        }
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_EQ(left, 0);
        ASSERT_EQ(failed, 0);
    }
    HttpReply query(const QString& type, const QString& field, const QString& value, const QJsonValue& cursor = {}) {
        QJsonObject q{{"recordType", type},
                      {"filter", QJsonObject{{"field", field}, {"value", typed("string", value)}}}};
        if (cursor.isString())
            q.insert("cursor", cursor);
        return http->post("/v1/records/query", q, token);
    }
};

TEST_F(Shares, BodiesAreBoundedByWhatTheyHoldAndHoldOnlyWhatARecordHas) {
    QByteArray manyValues = R"({"record":{"recordType":"T","recordName":"t-1","fields":{}},"x":[)";
    for (int i = 0; i < 100000; ++i)
        manyValues += "0,";
    manyValues += "0]}";
    const QByteArray field = R"("f":{"type":"string","value":"v"})";
    struct Case {
        const char* what;
        QByteArray body;
        int status;
    };
    const Case cases[] = {
        {"100,000 values in an unknown member", manyValues, 413},
        {"an unknown member of the save", R"({"record":{"recordType":"T","recordName":"t-1","fields":{)" + field +
                                               R"(}},"note":1})", 400},
        {"an unknown member of the record", R"({"record":{"recordType":"T","recordName":"t-1","tags":[],"fields":{)" +
                                                field + "}}}", 400},
        {"an unknown member of a value", R"({"record":{"recordType":"T","recordName":"t-1","fields":{"f":{"type":"string","value":"v","x":[1]}}}})",
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply r = http->postRaw("/v1/records/save", c.body, token);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_EQ(r.code(), 12);
    }
    EXPECT_EQ(fetch(token, "t-1").status, 404);
    // What an answer carries besides the record's own members may come back in a save.
    EXPECT_EQ(http->postRaw("/v1/records/save", R"({"record":{"recordType":"T","recordName":"t-1","creator":"c","created":1,)"
                                                R"("modified":2,"fields":{)" + field + "}}}", token).status,
              200);
}

// An indexed field finds its records however many others the type has; another field looks at
// a bounded number of records per page and says where it stopped.
TEST_F(Shares, AQueryDoesBoundedWork) {
    const QString mine = newOwnerId();
    QList<QJsonObject> bodies;
    for (int i = 0; i < cloud::kMaxScannedPerPage + 200; ++i) {
        const bool last = i == cloud::kMaxScannedPerPage + 199;
        bodies << saveBody("Metric", QStringLiteral("m-%1").arg(i),
                           {{"ownerId", typed("string", last ? mine : newOwnerId())},
                            {"kind", typed("string", last ? "rare" : "common")}});
    }
    saveMany(bodies);

    const HttpReply byOwner = query("Metric", "ownerId", mine);
    ASSERT_EQ(byOwner.status, 200);
    EXPECT_EQ(byOwner.json["records"].toArray().size(), 1);
    EXPECT_TRUE(byOwner.json["cursor"].isNull());

    const HttpReply first = query("Metric", "kind", "rare");
    ASSERT_EQ(first.status, 200);
    EXPECT_TRUE(first.json["records"].toArray().isEmpty());
    ASSERT_TRUE(first.json["cursor"].isString());
    const HttpReply second = query("Metric", "kind", "rare", first.json["cursor"]);
    ASSERT_EQ(second.json["records"].toArray().size(), 1);
    EXPECT_EQ(second.json["records"].toArray()[0].toObject()["fields"].toObject()["ownerId"].toObject()["value"].toString(),
              mine);
    EXPECT_TRUE(second.json["cursor"].isNull());

    EXPECT_EQ(query("Metric", "kind", QString(2000, 'x')).code(), 12); // never kept where queries look
}

TEST_F(Shares, AnAccountStoresUpToItsQuota) {
    const QString id = newOwnerId();
    const auto photo = [&](int kib) {
        return save(token, "Photo", "photo-" + id,
                    {{"ownerId", typed("string", id)},
                     {"image", typed("asset", QString::fromLatin1(QByteArray(kib * 1024, 'p').toBase64()))}});
    };
    ASSERT_EQ(photo(600).status, 200);
    ASSERT_EQ(photo(700).status, 200); // replacing counts only the new size
    const HttpReply over = photo(800);
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.code(), 25);
    EXPECT_EQ(over.json["error"].toObject()["reason"].toString(), "quota exceeded");
    const QJsonObject note{{"f", typed("string", QString(100 * 1024, 'n'))}};
    EXPECT_EQ(save(token, "T", "note-1", note).code(), 25);                      // past what is left
    EXPECT_EQ(save(token, "T", "note-2", {{"f", typed("string", "x")}}).status, 200); // within it
    EXPECT_EQ(save(newToken(), "T", "note-3", note).status, 200);                // others are not touched
    // The stored photo is the last one accepted.
    const QJsonObject stored = fetch(token, "photo-" + id).json["record"].toObject()["fields"].toObject();
    EXPECT_EQ(stored["image"].toObject()["value"].toString().size(), QByteArray(700 * 1024, 'p').toBase64().size());
}

TEST_F(Shares, NewAccountsAreBoundedPerAddress) {
    for (int i = 0; i < 49; ++i) // the fixture's own token is the first
        ASSERT_EQ(http->get("/v1/account", newToken()).status, 200);
    ASSERT_EQ(http->get("/v1/account", token).status, 200);
    const HttpReply refused = http->get("/v1/account", newToken());
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.code(), 7);
    EXPECT_GT(refused.retryAfter(), 0);
    EXPECT_EQ(http->get("/v1/account", token).status, 200); // known accounts go on
}

// A large record's fields live in one blob of the store: fetched, queried and loaded again
// after a restart like any record, and a replaced version's blob is gone.
TEST(LargeRecords, LiveInBlobsThatFollowTheirRecord) {
    QTemporaryDir data;
    CloudProcess cloud({{"--quota-mb", "1"}, data.path(), 15000});
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    const QByteArray token = newToken();
    const QString id = newOwnerId();
    const auto image = [](char c) { return QString::fromLatin1(QByteArray(400 * 1024, c).toBase64()); };
    const auto fields = [&](char c) {
        return QJsonObject{{"ownerId", typed("string", id)}, {"image", typed("asset", image(c))}};
    };
    const QDir blobs(data.path() + "/blobs");
    {
        Http http(cloud.httpBase());
        ASSERT_EQ(http.post("/v1/records/save", saveBody("Photo", "photo-" + id, fields('a')), token).status, 200);
        const HttpReply saved = http.post("/v1/records/save", saveBody("Photo", "photo-" + id, fields('b')), token);
        ASSERT_EQ(saved.status, 200);
        EXPECT_EQ(saved.json["record"].toObject()["fields"].toObject(), fields('b'));
    }
    cloud.kill();
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    EXPECT_EQ(blobs.entryList(QDir::Files).size(), 1);
    Http http(cloud.httpBase());
    const HttpReply one = http.get("/v1/records/photo-" + id, token);
    ASSERT_EQ(one.status, 200);
    EXPECT_EQ(one.json["record"].toObject()["fields"].toObject(), fields('b'));
    const HttpReply many = http.post("/v1/records/fetch", {{"recordNames", QJsonArray{"photo-" + id}}}, token);
    EXPECT_EQ(many.json["results"].toArray()[0].toObject()["record"].toObject(), one.json["record"].toObject());
    const HttpReply found = http.post("/v1/records/query",
                                      {{"recordType", "Photo"},
                                       {"filter", QJsonObject{{"field", "ownerId"}, {"value", typed("string", id)}}}},
                                      token);
    ASSERT_EQ(found.json["records"].toArray().size(), 1);
    EXPECT_EQ(found.json["records"].toArray()[0].toObject(), one.json["record"].toObject());
    // The quota counts what was stored before the restart.
    const QString other = newOwnerId();
    EXPECT_EQ(http.post("/v1/records/save",
                        saveBody("Photo", "photo-" + other,
                                 {{"ownerId", typed("string", other)}, {"image", typed("asset", image('c'))}}),
                        token).code(), 25);
}

} // namespace
} // namespace vm::test
