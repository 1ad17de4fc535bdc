/*
 * Checks what outlasts a killed service process, and how the test-only fault endpoint behaves. The
 * first test runs its own process, since it has to kill and restart it over one data folder; the
 * Faults tests use the fixture with an extra flag, and the last test starts a process without that
 * flag. Faults are armed by one request and used up by the ones after it, so the order of calls
 * matters.
 */
#include "support/cloud_fixture.h"

#include <QElapsedTimer>

namespace vm::test {
namespace {

TEST(CloudProcessLife, AcknowledgedWritesSurviveKillAndRestart) {
    // Declared before the process so that it is destroyed after it; both runs use this folder.
    QTemporaryDir data;
    CloudProcess cloud({{}, data.path(), 15000});
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    const QByteArray alice = newToken(), bob = newToken();
    const QString a = newOwnerId();
    const QString partner = newOwnerId();
    {
        Http http(cloud.httpBase());
        // Twenty overwrites of one record, with payloads "0" to "19". After the restart the
        // payload must be "19"; a smaller number would mean that an acknowledged save was lost.
        for (int i = 0; i < 20; ++i) {
            QJsonObject f{{"ownerId", typed("string", a)}, {"payload", typed("bytes", QString::fromLatin1(QByteArray::number(i).toBase64()))}};
            ASSERT_EQ(http.post("/v1/records/save", saveBody("Outbox", "outbox-" + a, f), alice).status, 200);
        }
        ASSERT_EQ(http.post("/v1/subscriptions",
                            {{"subscription", QJsonObject{{"subscriptionId", "outbox-" + partner},
                                                          {"recordType", "Outbox"},
                                                          {"filter", QJsonObject{{"field", "ownerId"}, {"value", typed("string", partner)}}}}}},
                            alice).status,
                  200);
    }
    cloud.kill();
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    // A new client, built from the base address as it is after the restart.
    Http http(cloud.httpBase());
    const HttpReply got = http.get("/v1/records/outbox-" + a, bob);
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.json["record"].toObject()["fields"].toObject()["payload"].toObject()["value"].toString(),
              QString::fromLatin1(QByteArray("19").toBase64()));
    // Ownership survives too: Bob still cannot take Alice's id.
    EXPECT_EQ(http.post("/v1/records/save", saveBody("Outbox", "outbox-" + a, {{"ownerId", typed("string", a)}}), bob).code(), 10);
    // Alice's token still leads to her account, with the one subscription she made before the
    // kill.
    EXPECT_EQ(http.get("/v1/subscriptions", alice).json["subscriptions"].toArray().size(), 1);
}

class Faults : public CloudTest {
protected:
    QStringList serviceArgs() const override { return {"--test-faults"}; }
};

TEST_F(Faults, ArmedErrorsCarryTheirCodeAndRetryAfterThenStop) {
    const QByteArray token = newToken();
    struct Case {
        int code;
        int status;
        double retryAfter;
        const char* header;
    };
    // The reply keeps the exact delay, while the header carries whole seconds rounded up: 2.5
    // becomes "3" and 0.25 becomes "1", not "0".
    for (const Case& c : {Case{23, 503, 2.5, "3"}, Case{6, 503, 1.0, "1"}, Case{7, 429, 0.25, "1"}}) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(http->post("/v1/test/faults", {{"count", 2}, {"code", c.code}, {"retryAfter", c.retryAfter}}).status, 200);
        for (int i = 0; i < 2; ++i) {
            const HttpReply r = http->get("/v1/account", token);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.code(), c.code);
            EXPECT_DOUBLE_EQ(r.retryAfter(), c.retryAfter);
            EXPECT_EQ(r.retryAfterHeader, c.header);
        }
        // With a count of 2 the third request goes through, so no fault is left over for the next
        // case.
        EXPECT_EQ(http->get("/v1/account", token).status, 200);
    }
}

TEST_F(Faults, AStalledRequestGetsNoAnswerWithinItsTimeout) {
    const QByteArray token = newToken();
    ASSERT_EQ(http->post("/v1/test/faults", {{"count", 1}, {"stallMs", 2000}}).status, 200);
    // The client gives up after 150 ms, well within the 2000 ms stall; status 0 stands for no
    // answer at all. The count of 1 is then spent, so the next request succeeds.
    const HttpReply stalled = http->get("/v1/account", token, 150);
    EXPECT_EQ(stalled.status, 0);
    EXPECT_EQ(http->get("/v1/account", token).status, 200);
}

TEST(FaultsOff, WithoutTheFlagTheFaultEndpointDoesNotExist) {
    CloudProcess cloud;
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    Http http(cloud.httpBase());
    // Had this been armed, the account request below would be the first of five to fail.
    const HttpReply armed = http.post("/v1/test/faults", {{"count", 5}, {"code", 23}, {"retryAfter", 1}});
    EXPECT_EQ(armed.status, 404);
    EXPECT_EQ(http.get("/v1/account", newToken()).status, 200);
}

} // namespace
} // namespace vm::test
