// The push channel against the real service: pushes name their subscription, and a lost
// service is tried again with the back-off (on the virtual clock) until it is back.

#include "mailbox/cloud_store.h"
#include "mailbox/support/cloud_fixture.h"
#include "platform/cloud_push.h"

#include <gtest/gtest.h>

#include <QWebSocket>
#include <QWebSocketServer>

namespace vm {
namespace {

TEST(CloudPushChannel, ReconnectsWithBackOffAndDeliversPushesAgain) {
    auto service = test::startService();
    const quint16 port = service->port();
    const QUrl base(service->httpBase());
    VirtualClock clock;
    test::TestLog log;
    auto pump = [&](const std::function<bool()>& cond) { return test::pumpUntil(cond, &clock); };

    const QString token = test::newToken();
    CloudStore me(std::make_shared<CloudDatabase>(CloudDatabase::Options{base, token, &clock}), 60, &log.diagnostics());
    CloudStore partner(std::make_shared<CloudDatabase>(CloudDatabase::Options{base, test::newToken(), &clock}), 60,
                       &log.diagnostics());
    const QString partnerId = test::newOwnerId();
    ASSERT_TRUE(test::await(me.isAccountAvailable(), &clock));
    test::await(me.subscribeForPings(partnerId), &clock);

    CloudPushChannel channel(base, token, clock);
    std::vector<std::pair<QString, bool>> pushes;
    QObject::connect(&channel, &CloudPushChannel::pushed,
                     [&](QString id, bool badge) { pushes.emplace_back(id, badge); });
    channel.start();
    ASSERT_TRUE(pump([&] { return channel.isReady(); }));

    service->kill();
    ASSERT_TRUE(pump([&] { return !channel.isReady() && channel.pendingRetryDelay() > 0; }));
    std::vector<double> delays;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const double delay = channel.pendingRetryDelay();
        delays.push_back(delay);
        clock.advance(delay - 0.01);
        EXPECT_EQ(channel.pendingRetryDelay(), delay) << "tried again too early";
        clock.advance(0.01);
        EXPECT_EQ(channel.pendingRetryDelay(), 0); // connecting
        ASSERT_TRUE(pump([&] { return channel.pendingRetryDelay() > 0; }));
    }
    EXPECT_EQ(delays, (std::vector<double>{2, 4, 8, 16}));

    test::CloudProcess::Options again;
    again.dataFolder = service->dataFolder();
    again.extraArgs = {QStringLiteral("--port"), QString::number(port)};
    test::CloudProcess restarted(again);
    ASSERT_TRUE(restarted.start()) << restarted.errorText().toStdString();
    clock.advance(channel.pendingRetryDelay());
    ASSERT_TRUE(pump([&] { return channel.isReady(); }));

    test::await(partner.putOutbox("news", partnerId), &clock);
    ASSERT_TRUE(pump([&] { return pushes.size() >= 2; }));
    std::sort(pushes.begin(), pushes.end());
    EXPECT_EQ(pushes, (std::vector<std::pair<QString, bool>>{{"fast-" + partnerId, true}, {"outbox-" + partnerId, false}}));
}

// A service that repeats "ready" must not multiply the keep-alive: one ping timer, and after a
// ping one pong deadline, whatever number of "ready" frames arrives.
TEST(CloudPushChannel, OneKeepAliveTimerWhateverReadyFramesArrive) {
    QWebSocketServer server(QStringLiteral("push"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int pushes = 0;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        QWebSocket* peer = server.nextPendingConnection();
        for (int i = 0; i < 5; ++i)
            peer->sendTextMessage(QStringLiteral(R"({"type":"ready"})"));
        peer->sendTextMessage(QStringLiteral(R"({"type":"push","subscriptionId":"after"})"));
    });
    VirtualClock clock;
    CloudPushChannel channel(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())),
                             QStringLiteral("token"), clock);
    QObject::connect(&channel, &CloudPushChannel::pushed, [&] { ++pushes; });
    channel.start();
    // The push frame comes after every "ready": once it is here, all of them were handled.
    ASSERT_TRUE(test::pumpUntil([&] { return pushes == 1; }, &clock));
    EXPECT_TRUE(channel.isReady());
    EXPECT_EQ(clock.pendingTimers(), 1u);

    clock.advance(CloudPushChannel::pingInterval);
    EXPECT_EQ(clock.pendingTimers(), 2u); // the next ping and this one's pong deadline
    ASSERT_TRUE(test::pumpUntil([&] { return clock.pendingTimers() == 1u; }, &clock)); // the pong
    EXPECT_TRUE(channel.isReady());
}

} // namespace
} // namespace vm
