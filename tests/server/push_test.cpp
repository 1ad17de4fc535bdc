/*
 * Checks the push channel from subscription to delivery: an account stores subscriptions over
 * HTTP, opens WebSocket channels, and another account's saves must then arrive as push frames.
 * Subscriptions belong to the account, so its open channels get the same pushes. Subscribing and
 * waiting for "ready" come before the save, and barrier() comes before frames are counted. The
 * close code tells a replaced channel (1000) from a refused one (1008).
 */
#include "support/cloud_fixture.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace vm::test {
namespace {

// Text that is not a JSON object gives an empty object, so comparing its "type" simply fails.
QJsonObject frame(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QList<QJsonObject> pushes(const WsClient& ws) {
    QList<QJsonObject> out;
    for (const QString& f : ws.frames)
        if (frame(f).value("type") == "push")
            out << frame(f);
    return out;
}

class Push : public CloudTest {
protected:
    // Matches Outbox records whose ownerId equals the given id. By default it fires on both create
    // and update.
    QJsonObject subscription(const QString& id, const QString& ownerId, bool badge, QJsonArray firesOn = {"create", "update"}) {
        return {{"subscriptionId", id},
                {"recordType", "Outbox"},
                {"filter", QJsonObject{{"field", "ownerId"}, {"value", typed("string", ownerId)}}},
                {"firesOn", firesOn},
                {"contentAvailable", true},
                {"badge", badge}};
    }
    HttpReply subscribe(const QByteArray& token, const QJsonObject& s) {
        return http->post("/v1/subscriptions", {{"subscription", s}}, token);
    }
    // Opens a push channel authenticated by header or by the first frame.
    bool openChannel(WsClient& ws, const QByteArray& token, bool byHeader) {
        if (!ws.open(cloud->wsBase() + "/v1/push", byHeader ? "Bearer " + token : QByteArray()))
            return false;
        if (!byHeader)
            ws.send(QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "auth"}, {"token", QString::fromLatin1(token)}}).toJson()));
        // Returns true only once "ready" has arrived, so a test can save right afterwards knowing
        // that the channel is authenticated.
        return ws.waitFor([](const QString& f) { return frame(f).value("type") == "ready"; });
    }
};

TEST_F(Push, SubscriptionsAreListedPerAccountAndReplacedById) {
    const QByteArray me = newToken(), other = newToken();
    const QString partner = newOwnerId();
    ASSERT_EQ(subscribe(me, subscription("outbox-" + partner, partner, false)).status, 200);
    ASSERT_EQ(subscribe(me, subscription("fast-" + partner, partner, true)).status, 200);
    // Same id as the first subscription but with badge on: it must replace that one and keep its
    // place in the list, which leaves two entries rather than three.
    ASSERT_EQ(subscribe(me, subscription("outbox-" + partner, partner, true)).status, 200);
    ASSERT_EQ(subscribe(other, subscription("mine", partner, false)).status, 200);

    const QJsonArray list = http->get("/v1/subscriptions", me).json.value("subscriptions").toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject().value("subscriptionId").toString(), "outbox-" + partner);
    EXPECT_TRUE(list[0].toObject().value("badge").toBool()); // replaced in place
    EXPECT_EQ(list[1].toObject().value("subscriptionId").toString(), "fast-" + partner);

    // An event name outside the accepted ones gives code 12; the same request without a token
    // gives 9.
    QJsonObject bad = subscription("x", partner, false);
    bad.insert("firesOn", QJsonArray{"delete"});
    EXPECT_EQ(subscribe(me, bad).code(), 12);
    EXPECT_EQ(http->post("/v1/subscriptions", {{"subscription", subscription("x", partner, false)}}).code(), 9);
}

TEST_F(Push, MatchingSavesPushToEveryChannelOfTheSubscriber) {
    const QByteArray me = newToken(), partnerToken = newToken(), bystander = newToken();
    const QString partner = newOwnerId();
    // Three subscriptions match the same record, so one save can cause several pushes on one
    // channel. The last fires on create only.
    ASSERT_EQ(subscribe(me, subscription("outbox-" + partner, partner, false)).status, 200);
    ASSERT_EQ(subscribe(me, subscription("fast-" + partner, partner, true)).status, 200);
    ASSERT_EQ(subscribe(me, subscription("created-" + partner, partner, false, {"create"})).status, 200);

    WsClient byHeader, byFrame, other;
    ASSERT_TRUE(openChannel(byHeader, me, true));
    ASSERT_TRUE(openChannel(byFrame, me, false));
    ASSERT_TRUE(openChannel(other, bystander, true));

    // The receipts record carries "<id>.receipts" and must not match; a different owner neither.
    ASSERT_EQ(save(partnerToken, "Outbox", "receipts-" + partner, owner(partner + ".receipts")).status, 200);
    ASSERT_EQ(save(partnerToken, "Outbox", "outbox-" + partner, owner(partner)).status, 200);   // create
    ASSERT_EQ(save(partnerToken, "Outbox", "outbox-" + partner, owner(partner)).status, 200);   // update

    // The create matches three subscriptions and the update two, so each channel must show five
    // pushes. They are sorted before the comparison, which leaves their order of arrival unchecked
    // but still catches a missing or doubled one.
    for (WsClient* ws : {&byHeader, &byFrame}) {
        ASSERT_TRUE(ws->barrier());
        const QList<QJsonObject> got = pushes(*ws);
        QStringList seen;
        for (const QJsonObject& p : got) {
            EXPECT_EQ(p.value("recordName").toString(), "outbox-" + partner);
            EXPECT_EQ(p.value("badge").toBool(), p.value("subscriptionId").toString().startsWith("fast-"));
            seen << p.value("subscriptionId").toString() + "/" + p.value("event").toString();
        }
        seen.sort();
        EXPECT_EQ(seen, (QStringList{"created-" + partner + "/create", "fast-" + partner + "/create",
                                     "fast-" + partner + "/update", "outbox-" + partner + "/create",
                                     "outbox-" + partner + "/update"}));
    }
    // The bystander has a working channel but no subscription. The barrier comes first here too,
    // so that an empty list is not just a push still on its way.
    ASSERT_TRUE(other.barrier());
    EXPECT_TRUE(pushes(other).isEmpty());
}

// The app keeps one channel and a few more while it reconnects; past those the newest replaces
// the oldest, so that one account's channels cannot multiply what each of its saves costs.
TEST_F(Push, AnAccountKeepsOnlyItsNewestFewChannels) {
    const QByteArray me = newToken(), partnerToken = newToken();
    const QString partner = newOwnerId();
    ASSERT_EQ(subscribe(me, subscription("outbox-" + partner, partner, false)).status, 200);
    constexpr int opened = 7;
    std::vector<std::unique_ptr<WsClient>> channels;
    // Even turns authenticate by header and odd ones by first frame, so both kinds count toward
    // the same limit. Each new channel must become ready even when older ones have to go.
    for (int i = 0; i < opened; ++i) {
        channels.push_back(std::make_unique<WsClient>());
        ASSERT_TRUE(openChannel(*channels.back(), me, i % 2 == 0));
    }
    ASSERT_EQ(save(partnerToken, "Outbox", "outbox-" + partner, owner(partner)).status, 200);
    ASSERT_TRUE(channels.back()->waitFor([](const QString& f) { return frame(f).value("type") == "push"; }));

    QString seen; // per channel, oldest first: o got the push, x was closed
    for (auto& ws : channels) {
        // A channel counts as kept only if it is open, passes the barrier and got the push.
        // Failing any of these makes it an 'x', which must then prove to be closed with 1000.
        if (ws->isOpen() && ws->barrier() && !pushes(*ws).isEmpty()) {
            seen += 'o';
            continue;
        }
        seen += 'x';
        EXPECT_TRUE(ws->waitForClose());
        EXPECT_EQ(ws->closeCode(), 1000);
    }
    // Of seven channels one to four may remain, and they must be the newest: "xxxoooo" passes,
    // while "ooooooo" and "xxoxooo" fail.
    EXPECT_TRUE(QRegularExpression("^x+o{1,4}$").match(seen).hasMatch()) << seen.toStdString();
}

TEST_F(Push, ChannelWithoutAValidTokenIsClosed) {
    WsClient noToken;
    // The channel opens without a token because the first frame may still bring one.
    ASSERT_TRUE(noToken.open(cloud->wsBase() + "/v1/push"));
    noToken.send(R"({"type":"auth","token":"short"})");
    EXPECT_TRUE(noToken.waitForClose());
    EXPECT_EQ(noToken.closeCode(), 1008);
    // Stops here when no frame came, since last() needs a non-empty list.
    ASSERT_FALSE(noToken.frames.isEmpty());
    EXPECT_EQ(frame(noToken.frames.last()).value("error").toObject().value("code").toInt(), 9);

    // A bad header does not make the opening fail either; the refusal arrives as a close with
    // 1008.
    WsClient badHeader;
    ASSERT_TRUE(badHeader.open(cloud->wsBase() + "/v1/push", "Bearer !!"));
    EXPECT_TRUE(badHeader.waitForClose());
    EXPECT_EQ(badHeader.closeCode(), 1008);
}

} // namespace
} // namespace vm::test
