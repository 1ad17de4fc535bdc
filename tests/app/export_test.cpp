// The diagnostics export's files and the signed update feed.

#include "app/app_delegate.h"
#include "app/metrics_csv.h"
#include "app/tray.h"
#include "app/updates.h"
#include "store/diagnostics.h"
#include "support/run_task.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sodium.h>

namespace vm::test {
namespace {

// Checks the CSV export of diagnostics as plain string output, then drives the update check end to
// end over loopback HTTP. In the update tests a generated key pair signs a feed, a local server
// hands it out, and a fixture builds the updater with callbacks that record offers, opened pages
// and up-to-date results. The checks then read those records and the log lines. Fixture and server
// have to outlive the running check, because callbacks and socket handlers point back into them.
// Times count seconds from the start of 2001, so 10 prints as 00:00:10.
Metric metricAt(double at, Metric::Kind kind, QString name) {
    Metric m(kind, std::move(name), 12.5);
    m.at = Date{at};
    m.device = QStringLiteral("box");
    return m;
}

// The later metric is passed first, so the expected order can come only from sorting by time: the
// partner's row at 5 seconds precedes the local one at 10.
TEST(MetricsCsv, QuotesEveryFieldAndSortsBothSidesByTime) {
    Metric mine = metricAt(10, Metric::Kind::frames, QStringLiteral("notch open"));
    mine.frames = 41;
    mine.dropped = 0;
    mine.detail = QStringLiteral("say \"hi\", then");
    Metric theirs = metricAt(5, Metric::Kind::ping, QStringLiteral("ping"));
    const QString csv = metricsCsv({{false, mine}, {true, theirs}});
    const QStringList lines = csv.split(QLatin1Char('\n'));
    // Header, two rows, and the empty piece that split yields after the final newline make four.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("time,side,kind,name,ms,frames,dropped,detail,device"));
    // The ping has no frame counts, so those fields are quoted but empty, while the explicit zero
    // in the next row prints as "0". The 12.5 ms duration comes out as "12".
    EXPECT_EQ(lines[1].toStdString(), std::string("\"2001-01-01T00:00:05.000Z\",\"partner\",\"ping\",\"ping\",\"12\",\"\",\"\",\"\",\"box\""));
    EXPECT_EQ(lines[2].toStdString(), std::string("\"2001-01-01T00:00:10.000Z\",\"me\",\"frames\",\"notch open\",\"12\",\"41\",\"0\","
                                       "\"say \"\"hi\"\", then\",\"box\""));
    EXPECT_EQ(lines[3], QString());
}

TEST(MetricsCsv, PartnerTextThatASpreadsheetWouldRunStaysText) {
    struct Case {
        QString value;
        bool partner;
        QString field;
    };
    // The apostrophe depends on the first character and on the side: "a=b" has its equals sign
    // further in and stays as it is, and "=mine" is left alone because it is not the partner's.
    const Case cases[] = {
        {"=HYPERLINK(\"x\")", true, "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", true, "\"'+1\""},
        {"-2", true, "\"'-2\""},
        {"@SUM(A1)", true, "\"'@SUM(A1)\""},
        {"\tcmd", true, "\"'\tcmd\""},
        {"\rcmd", true, "\"'\rcmd\""},
        {"a=b", true, "\"a=b\""},
        {"=mine", false, "\"=mine\""},
    };
    for (const Case& c : cases) {
        Metric m = metricAt(1, Metric::Kind::step, c.value);
        m.detail = c.value;
        m.device = c.value;
        // Index 1 is the row after the header. Splitting on the newline alone keeps the case with
        // a leading carriage return in one piece.
        const QString line = metricsCsv({{c.partner, m}}).split(QLatin1Char('\n'))[1];
        // The value was put in name, detail and device, so three matches show that each of these
        // columns gets the same treatment.
        EXPECT_EQ(line.count(c.field), 3) << c.value.toStdString() << " -> " << line.toStdString();
    }
}

TEST(MetricsCsv, AFailedQueryLeavesTheReasonAndTheHeader) {
    // The reason goes on a "#" line ahead of the usual header, and no rows follow.
    EXPECT_EQ(metricsFailureCsv(QStringLiteral("vm.CloudError 4: offline")),
              QStringLiteral("# export failed: vm.CloudError 4: offline (can this computer reach Velmarin's cloud?)\n"
                             "time,side,kind,name,ms,frames,dropped,detail,device\n"));
}

// Serves one fixed body to every GET on loopback.
class FeedServer {
public:
    // Port 0 lets the system pick a free port, which url() reads back, so several servers can run
    // in one process. Answers are sent from signal handlers and need a running event loop.
    explicit FeedServer(QByteArray body) : body_(std::move(body)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting sockets, hence the loop until
            // none is left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
                    // The close waits until the queued response is written. The disconnected
                    // signal then releases the socket through deleteLater, since deleting it
                    // inside its own signal would be invalid.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server_.serverPort())); }

private:
    // Declared before the server so that it is destroyed after it; the handlers read it for each
    // response.
    QByteArray body_;
    QTcpServer server_;
};

struct KeyPair {
    KeyPair() {
        // A repeated call returns 1, not an error, so each test may create its own pairs; a
        // negative result alone means failure.
        if (sodium_init() < 0)
            std::abort();
        // The key generator writes through raw pointers and takes no lengths, so both buffers must
        // have their full size beforehand.
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QByteArray publicKey, secretKey;
};

// The updater receives callbacks that capture this fixture and a plain pointer to its diagnostics.
// Declare the fixture before the updater, so that the updater is destroyed first.
struct UpdatesFixture {
    UpdatesFixture() {
        Diagnostics::Options options;
        options.logsFolder = folder.filePath(QStringLiteral("logs"));
        options.systemLog = [](const QString&) {};
        diagnostics = std::make_unique<Diagnostics>(options);
    }
    std::unique_ptr<Updates> make(QByteArray key, QUrl feed) {
        Updates::Options o;
        o.publicKey = std::move(key);
        o.feed = std::move(feed);
        // The reference for all feeds here: build 4 counts as newer, build 3 as current.
        o.currentBuild = 3;
        o.clock = &Clock::system();
        o.diagnostics = diagnostics.get();
        // Accepts every offer at once, so an offered version should also lead to an opened page.
        o.offer = [this](const UpdateFeed& f) -> Task<bool> {
            offered << f.version;
            co_return true;
        };
        o.upToDate = [this] { ++upToDate; };
        o.openUrl = [this](const QUrl& url) { opened << url; };
        return std::make_unique<Updates>(o);
    }
    // Compares the end of the line after "] ", so whatever prefix the log adds does not matter,
    // but the message must match in full up to its end.
    bool logged(const QString& text) const {
        for (const QString& line : diagnostics->lines())
            if (line.endsWith(QStringLiteral("] ") + text))
                return true;
        return false;
    }
    // Comes before the diagnostics so that the folder is removed after the object that logs into
    // it is gone.
    QTemporaryDir folder;
    std::unique_ptr<Diagnostics> diagnostics;
    QStringList offered;
    QList<QUrl> opened;
    int upToDate = 0;
};

// The build number also makes the version: feed(4) is version "0.4", build 4. The .invalid domain
// is reserved and does not resolve.
UpdateFeed feed(qint64 build) {
    return UpdateFeed{QStringLiteral("0.%1").arg(build), build, QUrl(QStringLiteral("https://example.invalid/get"))};
}

TEST(Updates, WithoutAReleaseKeyThereIsNoControllerAndNoMenuItem) {
    // An empty key and one of 31 bytes, one short of an Ed25519 public key, both count as no key.
    for (const QByteArray& key : {QByteArray(), QByteArray(31, 'x')}) {
        UpdatesFixture f;
        auto updates = f.make(key, QUrl(QStringLiteral("http://127.0.0.1:1/feed")));
        EXPECT_FALSE(updates->hasController());
        EXPECT_TRUE(f.logged(QStringLiteral("updates: off (no release key yet, or a Debug build)")));
    }
    KeyPair keys;
    UpdatesFixture f;
    // A valid key is enough for a controller; with an empty address the log shows "?" in its
    // place.
    auto updates = f.make(keys.publicKey, QUrl());
    EXPECT_TRUE(updates->hasController());
    EXPECT_TRUE(f.logged(QStringLiteral("updates: checking ?")));
}

TEST(Updates, ASignedNewerBuildIsOfferedAndItsPageOpened) {
    KeyPair keys;
    FeedServer server(feed(4).sign(keys.secretKey));
    UpdatesFixture f;
    auto updates = f.make(keys.publicKey, server.url());
    EXPECT_TRUE(f.logged(QStringLiteral("updates: checking ") + server.url().toString()));
    const std::optional<UpdateFeed> read = await(updates->checkNow(true));
    ASSERT_TRUE(read);
    EXPECT_EQ(f.offered, QStringList{QStringLiteral("0.4")});
    EXPECT_EQ(f.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/get"))});

    // Same fixture, but the feed now carries the running build. The check still returns the feed,
    // yet it counts as up to date, and the offer list keeps its single entry from before.
    FeedServer same(feed(3).sign(keys.secretKey));
    auto current = f.make(keys.publicKey, same.url());
    ASSERT_TRUE(await(current->checkNow(true)));
    EXPECT_EQ(f.upToDate, 1);
    EXPECT_EQ(f.offered.size(), 1);
}

TEST(Updates, TamperedUnsignedOrForeignFeedsAreRefused) {
    KeyPair keys, other;
    // The signed document is JSON whose "feed" member holds the payload in base64, beside a
    // "signature". The payload is decoded, altered and encoded again so that the signature is the
    // sole mismatch.
    QByteArray tampered = feed(9).sign(keys.secretKey);
    {
        // Change the feed's bytes (its version) but keep the signature.
        QJsonObject outer = QJsonDocument::fromJson(tampered).object();
        QByteArray inner = QByteArray::fromBase64(outer.value("feed").toString().toLatin1());
        inner.replace("0.9", "1.9");
        outer.insert("feed", QString::fromLatin1(inner.toBase64()));
        tampered = QJsonDocument(outer).toJson();
    }
    QJsonObject unsignedDoc = QJsonDocument::fromJson(feed(9).sign(keys.secretKey)).object();
    unsignedDoc.remove("signature");
    const struct {
        QByteArray body;
        QString why;
    } cases[] = {
        {tampered, "bad signature"},
        {QJsonDocument(unsignedDoc).toJson(), "unsigned"},
        {feed(9).sign(other.secretKey), "bad signature"},
        {"<html>", "not a feed"},
    };
    // Build 9 is newer than the running build 3, so the signed variants would be offered if they
    // were accepted; the empty lists show that refusal comes before any offer. A foreign key gives
    // the same reason as altered bytes.
    for (const auto& c : cases) {
        FeedServer server(c.body);
        UpdatesFixture f;
        auto updates = f.make(keys.publicKey, server.url());
        EXPECT_FALSE(await(updates->checkNow(true)));
        EXPECT_TRUE(f.logged(QStringLiteral("updates: feed refused (") + c.why + ")")) << c.why.toStdString();
        EXPECT_TRUE(f.offered.isEmpty());
        EXPECT_TRUE(f.opened.isEmpty());
    }
}

TEST(Updates, AFeedWhosePageIsNotAWebAddressIsRefused) {
    KeyPair keys;
    UpdateFeed bad = feed(9);
    bad.download = QUrl(QStringLiteral("file:///bin/sh"));
    QString why;
    // The feed is signed with the matching key, so the signature holds and the file: address is
    // what causes the refusal. No server is needed, as the parser is called directly.
    EXPECT_FALSE(openUpdateFeed(bad.sign(keys.secretKey), keys.publicKey, &why));
    EXPECT_EQ(why, QStringLiteral("malformed feed"));
}

} // namespace
} // namespace vm::test
