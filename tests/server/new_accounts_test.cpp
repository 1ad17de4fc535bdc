// New accounts per client address have one door: every HTTP endpoint and the push channel, by
// header or by its first frame, count against the same hourly allowance and are refused past it;
// the live room makes no account at all.

#include "support/cloud_fixture.h"

#include <QDir>
#include <QJsonDocument>

namespace vm::test {
namespace {

constexpr int kAllowance = 2;

class NewAccounts : public CloudTest {
protected:
    QStringList serviceArgs() const override {
        return {"--accounts-per-address", QString::number(kAllowance)};
    }

    enum class Door { Http, PushByHeader, PushByFrame };

    // Makes (or uses) the account of `token` through `door`: true when the service took it.
    // A refusal must say why: 429 with code 7 over HTTP; an error frame with code 7 and a close
    // with 1008 on the push channel.
    bool enter(Door door, const QByteArray& token) {
        if (door == Door::Http) {
            const HttpReply r = http->get("/v1/account", token);
            if (r.status == 200)
                return true;
            EXPECT_EQ(r.status, 429);
            EXPECT_EQ(r.code(), 7);
            EXPECT_GT(r.retryAfter(), 0);
            return false;
        }
        WsClient ws;
        const bool byHeader = door == Door::PushByHeader;
        if (!ws.open(cloud->wsBase() + "/v1/push", byHeader ? "Bearer " + token : QByteArray())) {
            ADD_FAILURE() << "the push channel did not open";
            return false;
        }
        if (!byHeader)
            ws.send(QString::fromUtf8(
                QJsonDocument(QJsonObject{{"type", "auth"}, {"token", QString::fromLatin1(token)}}).toJson()));
        ws.waitFor([](const QString& f) { return f.contains("\"ready\"") || f.contains("\"error\""); });
        if (ws.frames.value(0).contains("\"ready\""))
            return true;
        const QJsonObject error = QJsonDocument::fromJson(ws.frames.value(0).toUtf8()).object()["error"].toObject();
        EXPECT_EQ(error["code"].toInt(), 7) << ws.frames.join('\n').toStdString();
        EXPECT_GT(error["retryAfter"].toDouble(), 0);
        EXPECT_TRUE(ws.waitForClose());
        EXPECT_EQ(ws.closeCode(), 1008);
        return false;
    }
};

// Each door counts against the one allowance and is refused past it, whichever door used it up.
TEST_F(NewAccounts, EveryDoorSharesOneAllowancePerAddress) {
    const struct {
        const char* what;
        Door door;
    } doors[] = {{"HTTP", Door::Http}, {"push channel, header", Door::PushByHeader},
                 {"push channel, first frame", Door::PushByFrame}};
    for (const auto& d : doors) {
        SCOPED_TRACE(d.what);
        SetUp(); // a fresh service with a fresh allowance
        QList<QByteArray> made;
        for (int i = 0; i < kAllowance; ++i) {
            made << newToken();
            ASSERT_TRUE(enter(d.door, made.back()));
        }
        const QByteArray late = newToken();
        EXPECT_FALSE(enter(d.door, late));
        EXPECT_FALSE(enter(Door::Http, newToken()));
        // The refused token was not registered; the accounts made go on through every door.
        EXPECT_FALSE(enter(Door::Http, late));
        for (const QByteArray& token : made)
            for (const auto& other : doors)
                EXPECT_TRUE(enter(other.door, token));
    }
}

// Every endpoint that takes a token refuses a new one past the allowance, and changes nothing.
TEST_F(NewAccounts, EveryEndpointRefusesPastTheAllowance) {
    const QByteArray known = newToken();
    ASSERT_EQ(http->get("/v1/account", known).status, 200);
    for (int i = 1; i < kAllowance; ++i)
        ASSERT_EQ(http->get("/v1/account", newToken()).status, 200);
    const QString id = newOwnerId();
    const QJsonObject sub{{"subscriptionId", "s"},
                          {"recordType", "Outbox"},
                          {"filter", QJsonObject{{"field", "ownerId"}, {"value", typed("string", id)}}}};
    const struct {
        const char* method;
        const char* path;
        QJsonObject body;
    } endpoints[] = {
        {"GET", "/v1/account", {}},
        {"GET", "/v1/records/door-save", {}},
        {"GET", "/v1/subscriptions", {}},
        {"POST", "/v1/records/save", saveBody("Outbox", "outbox-" + id, owner(id))},
        {"POST", "/v1/records/insert", saveBody("T", "door-insert", {{"f", typed("int64", 1)}})},
        {"POST", "/v1/records/fetch", {{"recordNames", QJsonArray{"door-insert"}}}},
        {"POST", "/v1/records/query",
         {{"recordType", "T"}, {"filter", QJsonObject{{"field", "f"}, {"value", typed("int64", 1)}}}}},
        {"POST", "/v1/subscriptions", {{"subscription", sub}}},
        {"POST", "/v1/invite", {{"to", "sam@example.org"}, {"name", "Sam"}, {"code", "K7MPQ2"}, {"lang", "en"}, {"beta", false}}},
    };
    for (const auto& e : endpoints) {
        SCOPED_TRACE(std::string(e.method) + ' ' + e.path);
        const QByteArray token = newToken();
        const HttpReply r = QByteArray(e.method) == "GET" ? http->get(e.path, token) : http->post(e.path, e.body, token);
        EXPECT_EQ(r.status, 429) << r.body.toStdString();
        EXPECT_EQ(r.code(), 7);
        EXPECT_EQ(http->get("/v1/account", token).status, 429); // still unknown
    }
    // Nothing the refused requests asked for happened.
    EXPECT_EQ(fetch(known, "outbox-" + id).status, 404);
    EXPECT_EQ(fetch(known, "door-insert").status, 404);
    EXPECT_TRUE(QDir(cloud->spoolFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(save(known, "Outbox", "outbox-" + id, owner(id)).status, 200); // the owner id is free
}

// The live room takes no token: its members, whatever headers they send, make no account.
TEST_F(NewAccounts, TheLiveRoomMakesNone) {
    const QString room = cloud->wsBase() + "/v1/room/" + QString(64, 'a') + "?me=";
    QList<QByteArray> tokens;
    std::vector<std::unique_ptr<WsClient>> members;
    for (int i = 0; i < kAllowance + 2; ++i) {
        tokens << newToken();
        members.push_back(std::make_unique<WsClient>());
        ASSERT_TRUE(members.back()->open(room + (i % 2 ? "joiner" : "inviter"), "Bearer " + tokens.back()));
        ASSERT_TRUE(members.back()->waitFor([](const QString& f) { return f.startsWith("here "); }));
    }
    // The whole allowance is left for accounts, and none of the room's tokens became one.
    for (int i = 0; i < kAllowance; ++i)
        EXPECT_EQ(http->get("/v1/account", tokens[i]).status, 200);
    EXPECT_EQ(http->get("/v1/account", tokens.back()).status, 429);
}

} // namespace
} // namespace vm::test
