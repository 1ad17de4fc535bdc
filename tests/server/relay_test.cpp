/*
 * Checks that an invite request gets its HTTP answer from what the mail relay said. FakeRelay
 * speaks just enough SMTP in this process to record recipients and messages, and the service under
 * test is started with its port. The relay's handlers run only while this thread's event loop
 * turns, so its lists can be read without locking once the post has returned.
 */
#include "support/cloud_fixture.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace vm::test {
namespace {

// A minimal SMTP relay on loopback that keeps what it is handed, or refuses every recipient.
class FakeRelay {
public:
    explicit FakeRelay(bool refuse) : m_refuse(refuse) {
        // Port 0 lets the system pick a free one; port() reports it afterwards.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            s->write("220 relay ready\r\n");
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onRead(s); });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArrayList messages;
    QByteArrayList recipients;

private:
    void onRead(QTcpSocket* s) {
        // One readyRead may bring several lines or part of one; an unfinished line stays buffered
        // until the rest arrives.
        while (s->canReadLine()) {
            const QByteArray line = s->readLine();
            if (m_inData) {
                if (line == ".\r\n") {
                    m_inData = false;
                    // Stored before the 250 goes out, so a client that has seen the acceptance can
                    // count on finding the message here.
                    messages << m_data;
                    m_data.clear();
                    s->write("250 queued\r\n");
                } else {
                    m_data += line;
                }
                continue;
            }
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "EHLO")
                s->write("250-relay\r\n250 8BITMIME\r\n");
            else if (verb == "MAIL")
                s->write("250 ok\r\n");
            else if (verb == "RCPT") {
                // Recorded before the answer, so a refused recipient is listed too.
                recipients << line.trimmed();
                s->write(m_refuse ? "550 no such user\r\n" : "250 ok\r\n");
            } else if (verb == "DATA") {
                m_inData = true;
                s->write("354 go on\r\n");
            } else if (verb == "QUIT")
                s->write("221 bye\r\n");
            else
                s->write("500 what\r\n");
        }
    }
    QTcpServer m_server;
    bool m_refuse;
    // Shared by all connections, so sessions must come one after another.
    bool m_inData = false;
    QByteArray m_data;
};

TEST(MailRelay, AnswersOnlyAfterTheRelayTookTheMail) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "relay refuses" : "relay accepts");
        FakeRelay relay(refuse);
        CloudProcess cloud({{"--mail-relay", QStringLiteral("127.0.0.1:%1").arg(relay.port())}, {}, 15000});
        ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
        Http http(cloud.httpBase());
        const HttpReply r = http.post("/v1/invite", {{"to", "partner@example.org"}, {"name", "Sam"}, {"code", "K7MPQ2"},
                                                     {"lang", "en"}, {"beta", false}});
        // The exact match also rules out a second attempt at the recipient before the answer.
        ASSERT_EQ(relay.recipients, QByteArrayList{"RCPT TO:<partner@example.org>"});
        if (refuse) {
            EXPECT_EQ(r.status, 503);
            EXPECT_EQ(r.code(), 6);
            EXPECT_TRUE(relay.messages.isEmpty());
        } else {
            EXPECT_EQ(r.status, 200);
            ASSERT_EQ(relay.messages.size(), 1);
            EXPECT_TRUE(relay.messages[0].contains("To: <partner@example.org>\r\n"));
        }
    }
}

} // namespace
} // namespace vm::test
