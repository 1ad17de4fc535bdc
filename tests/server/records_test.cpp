/*
 * Exercises storing, fetching, batch fetching and querying records over HTTP, and the refusal of
 * malformed input. Most tests save through one token and then read back, comparing the stored
 * record with what was sent rather than trusting the save's status alone. Code 11 stands for a
 * record that is absent and 12 for a request that is malformed, and several tests rely on that
 * difference.
 */
#include "support/cloud_fixture.h"

#include <QJsonDocument>

namespace vm::test {
namespace {

class Records : public CloudTest {};

TEST_F(Records, EveryFieldTypeRoundTripsExactly) {
    const QByteArray token = newToken();
    // 300 KiB of data, which becomes 409,600 characters of Base64 in the request.
    const QByteArray asset(300 * 1024, 'x');
    // Values chosen to expose lossy handling. The bytes include a zero and 0xff, with the length
    // given because the literal starts with NUL. The first int64 is 2^62 + 1, which a double would
    // round to 2^62. 0.1 has no exact binary form, and the date has a fraction that must not be
    // cut off.
    const QJsonObject fields{
        {"s", typed("string", QStringLiteral("héllo ♡"))},
        {"b", typed("bytes", QString::fromLatin1(QByteArray("\x00\x01\xff", 3).toBase64()))},
        {"i", typed("int64", QJsonValue(qint64(4611686018427387905LL)))},
        {"n", typed("int64", QJsonValue(qint64(-7)))},
        {"d", typed("double", 0.1)},
        {"t", typed("date", 757382400.125)},
        {"a", typed("asset", QString::fromLatin1(asset.toBase64()))},
    };
    ASSERT_EQ(save(token, "Thing", "thing-1", fields).status, 200);
    const HttpReply got = fetch(token, "thing-1");
    ASSERT_EQ(got.status, 200);
    const QJsonObject rec = got.json.value("record").toObject();
    EXPECT_EQ(rec.value("recordType").toString(), "Thing");
    EXPECT_EQ(rec.value("fields").toObject(), fields);
    EXPECT_EQ(rec.value("fields").toObject().value("i").toObject().value("value").toInteger(), 4611686018427387905LL);
    EXPECT_GT(rec.value("created").toDouble(), 700000000.0); // seconds since 2001
}

TEST_F(Records, OverwriteReplacesFieldsAndKeepsCreationDate) {
    const QByteArray token = newToken();
    const QString id = newOwnerId();
    const QString name = "outbox-" + id;
    // The first version has a field that the second lacks, so a merge of the two would show up as
    // a leftover "extra".
    QJsonObject first = owner(id);
    first.insert("payload", typed("bytes", "AAEC"));
    first.insert("extra", typed("string", "gone later"));
    const HttpReply a = save(token, "Outbox", name, first);
    ASSERT_EQ(a.status, 200);

    QJsonObject second = owner(id);
    second.insert("payload", typed("bytes", "AwQF"));
    const HttpReply b = save(token, "Outbox", name, second);
    ASSERT_EQ(b.status, 200);

    const QJsonObject rec = fetch(token, name).json.value("record").toObject();
    EXPECT_EQ(rec.value("fields").toObject(), second); // "extra" is gone: fields are replaced whole
    // Compared with the first save's own reply, so an overwrite that reset the creation date would
    // fail here.
    EXPECT_EQ(rec.value("created").toDouble(), a.json["record"].toObject()["created"].toDouble());
    // Equality is allowed, as both saves may fall on the same clock reading.
    EXPECT_GE(rec.value("modified").toDouble(), rec.value("created").toDouble());
}

TEST_F(Records, CreateOnlyRefusesATakenNameAndKeepsTheStoredRecord) {
    const QByteArray token = newToken();
    ASSERT_EQ(save(token, "Note", "note-1", {{"v", typed("int64", 1)}}, true).status, 200);
    // The record's own account and a new one get the same answer: create-only depends on the name
    // being free, not on who holds it.
    for (const QByteArray& who : {token, newToken()}) {
        const HttpReply again = save(who, "Note", "note-1", {{"v", typed("int64", 2)}}, true);
        EXPECT_EQ(again.status, 409);
        EXPECT_EQ(again.code(), 14);
    }
    // The refused saves carried 2, so 1 shows that neither of them was written.
    EXPECT_EQ(fetch(token, "note-1").json["record"].toObject()["fields"].toObject()["v"].toObject()["value"].toInt(), 1);
}

TEST_F(Records, FetchOneAndBatchReportMissingRecordsAsUnknownItem) {
    const QByteArray token = newToken();
    const QString id = newOwnerId();
    ASSERT_EQ(save(token, "Outbox", "outbox-" + id, owner(id)).status, 200);

    const HttpReply missing = fetch(token, "outbox-" + newOwnerId());
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.code(), 11);

    // One absent, one present and one malformed name. The batch as a whole still answers 200, and
    // each entry carries its own record or error, in the order asked for.
    const QJsonArray names{"receipts-" + id, "outbox-" + id, "bad name"};
    const HttpReply batch = http->post("/v1/records/fetch", {{"recordNames", names}}, token);
    ASSERT_EQ(batch.status, 200);
    const QJsonArray results = batch.json.value("results").toArray();
    ASSERT_EQ(results.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(results[i].toObject().value("recordName"), names[i]);
    EXPECT_EQ(results[0].toObject()["error"].toObject()["code"].toInt(), 11);
    EXPECT_EQ(results[1].toObject()["record"].toObject()["recordName"].toString(), "outbox-" + id);
    EXPECT_EQ(results[2].toObject()["error"].toObject()["code"].toInt(), 12);
}

// Saves nine records, of which numbers 3 and 7 belong to another owner. The seven matches at three
// a page give pages of 3, 3 and 1.
TEST_F(Records, QueryPagesThroughMatchesInCreationOrder) {
    const QByteArray token = newToken();
    const QString mine = newOwnerId(), other = newOwnerId();
    QStringList expected;
    for (int i = 0; i < 9; ++i) {
        // The two strangers fall between pages: 0, 1, 2 come first, then 4, 5, 6, then 8. A cursor
        // that mishandled skipped records would lose or repeat one.
        const QString id = i % 4 == 3 ? other : mine;
        const QString name = QStringLiteral("metric-%1").arg(i);
        QJsonObject f = owner(id);
        f.insert("kind", typed("string", "cloud"));
        ASSERT_EQ(save(token, "Metric", name, f).status, 200);
        if (id == mine)
            expected << name;
    }
    QStringList seen;
    QJsonValue cursor;
    int pages = 0;
    do {
        QJsonObject q{{"recordType", "Metric"},
                      {"filter", QJsonObject{{"field", "ownerId"}, {"value", typed("string", mine)}}},
                      {"limit", 3}};
        // The first request has no cursor; later ones send back the one from the page before. A
        // reply without a string cursor ends the loop.
        if (cursor.isString())
            q.insert("cursor", cursor);
        const HttpReply page = http->post("/v1/records/query", q, token);
        ASSERT_EQ(page.status, 200) << page.body.toStdString();
        for (const QJsonValue& r : page.json.value("records").toArray())
            seen << r.toObject().value("recordName").toString();
        cursor = page.json.value("cursor");
        // Keeps a cursor that never runs out from looping forever.
        ASSERT_LE(++pages, 5);
    } while (cursor.isString());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(pages, 3);

    const HttpReply bad = http->post("/v1/records/query",
                                     {{"recordType", "Metric"},
                                      {"filter", QJsonObject{{"field", "ownerId"}, {"value", typed("string", mine)}}},
                                      {"cursor", "not-a-cursor"}},
                                     token);
    EXPECT_EQ(bad.code(), 12);
}

// Every malformed request gets a 4xx with a code and leaves the database as it was.
TEST_F(Records, BadInputIsRefusedAndChangesNothing) {
    const QByteArray token = newToken();
    const QString id = newOwnerId();
    // Builds well-formed JSON around bad content, so these cases get past the parser and test the
    // checks on names, types and fields.
    const auto body = [](const QString& type, const QString& name, const QJsonObject& fields) {
        return QJsonDocument(saveBody(type, name, fields)).toJson();
    };
    struct Case {
        const char* what;
        QByteArray token;
        QByteArray body;
        // Left empty where the request has no usable record name to look up.
        QString probe; // a record name that must still be absent afterwards
        int status;
        int code;
    };
    // 21 MiB grows to 28 MiB in Base64, which is over the asset limit but still under the 32 MiB
    // body limit, so the asset check is the one that must refuse it.
    const QByteArray bigAsset = QByteArray(21 * 1024 * 1024, 'a').toBase64();
    // Each row aims at one rule. Both size limits answer 413 and a bad token 401, the rest 400; a
    // missing token and a malformed one share code 9.
    const Case cases[] = {
        {"malformed JSON", token, "{\"record\": {", "", 400, 12},
        {"array body", token, "[1,2]", "", 400, 12},
        {"unknown field type", token, body("T", "p-1", {{"f", typed("float", 1.0)}}), "p-1", 400, 12},
        {"bytes not Base64", token, body("T", "p-2", {{"f", typed("bytes", "@@@@")}}), "p-2", 400, 12},
        {"int64 with a fraction", token, body("T", "p-3", {{"f", typed("int64", 1.5)}}), "p-3", 400, 12},
        {"string given a number", token, body("T", "p-4", {{"f", typed("string", 4)}}), "p-4", 400, 12},
        {"bad field name", token, body("T", "p-5", {{"1f", typed("string", "x")}}), "p-5", 400, 12},
        {"blank in the name", token, body("T", "p 6", {}), "", 400, 12},
        {"lowercase owner id", token, body("Outbox", "outbox-" + id.toLower(), owner(id.toLower())), "", 400, 12},
        {"outbox without its ownerId", token, body("Outbox", "outbox-" + id, {}), "outbox-" + id, 400, 12},
        {"outbox with another ownerId", token, body("Outbox", "outbox-" + id, owner(newOwnerId())), "outbox-" + id, 400, 12},
        {"outbox type under a plain name", token, body("Outbox", "p-7", owner(id)), "p-7", 400, 12},
        {"join slot out of range", token, body("Join", "join-ABCDEF-5", {}), "join-ABCDEF-5", 400, 12},
        {"invite code with an O", token, body("Invite", "invite-ABCDEO", {}), "invite-ABCDEO", 400, 12},
        {"no token", {}, body("T", "p-8", {}), "p-8", 401, 9},
        {"short token", "abc", body("T", "p-9", {}), "p-9", 401, 9},
        {"token with a blank", QByteArray(40, 'a') + " b", body("T", "p-10", {}), "p-10", 401, 9},
        {"asset over 20 MiB", token, body("T", "p-11", {{"a", typed("asset", QString::fromLatin1(bigAsset))}}), "p-11", 413, 12},
        {"body over 32 MiB", token, QByteArray(33 * 1024 * 1024, ' '), "", 413, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sent as raw bytes, since some bodies are not valid JSON.
        const HttpReply r = http->postRaw("/v1/records/save", c.body, c.token);
        EXPECT_EQ(r.status, c.status) << r.body.left(300).toStdString();
        EXPECT_EQ(r.code(), c.code);
        EXPECT_FALSE(r.json.value("error").toObject().value("reason").toString().isEmpty());
        if (!c.probe.isEmpty()) {
            // Looked up with the good token, because the case's own may be the invalid part.
            EXPECT_EQ(fetch(token, c.probe).status, 404);
        }
    }
    // An unknown path also gives 404, but with code 12, which sets it apart from a missing
    // record's 11.
    const HttpReply unknown = http->get("/v1/nothing-here", token);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.code(), 12);
    // After all those refusals the account itself must still work.
    const HttpReply account = http->get("/v1/account", token);
    EXPECT_EQ(account.status, 200);
    EXPECT_EQ(account.json.value("status").toString(), "available");
}

} // namespace
} // namespace vm::test
