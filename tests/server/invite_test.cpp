/*
 * Posts invite requests to the service over HTTP and judges them by the reply and by the .eml
 * files that land in the spool folder. Accepted requests leave one mail each, and refused ones
 * leave none, so the file counts serve as proof of what was sent. The counts are absolute, so each
 * test needs a spool that starts out empty.
 */
#include "support/cloud_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace vm::test {
namespace {

// The defaults make a request that passes every field check, so a test names only the fields it
// cares about.
QJsonObject inviteBody(const QString& to, const QString& code, const QString& name = "Sam", const QString& lang = "en") {
    return {{"to", to}, {"name", name}, {"code", code}, {"lang", lang}, {"beta", false}};
}

class InviteMail : public CloudTest {
protected:
    QStringList spooled() const {
        return QDir(cloud->spoolFolder()).entryList({"*.eml"}, QDir::Files, QDir::Name);
    }
    // Splits a spooled mail into its header block and its decoded body.
    static std::pair<QByteArray, QString> readMail(const QString& path) {
        // An unreadable file gives an empty pair, which fails the caller's content checks. The
        // first blank line ends the headers; the +4 skips its two CRLFs. Base64 decoding here
        // ignores characters outside the alphabet, so line breaks in the encoded body do no harm.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        const qsizetype split = all.indexOf("\r\n\r\n");
        return {all.left(split), QString::fromUtf8(QByteArray::fromBase64(all.mid(split + 4)))};
    }
};

TEST_F(InviteMail, AValidRequestSpoolsOneMailWithTheNameOnlyInTheBody) {
    const QString name = "Zoë <eve@evil.example>";
    const HttpReply r = http->post("/v1/invite", inviteBody("partner@example.org", "K7MPQ2", name, "de"));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QStringList files = spooled();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QDir(cloud->spoolFolder()).entryList(QDir::Files | QDir::Hidden).size() == 1); // no temp file left
    const auto [headers, body] = readMail(QDir(cloud->spoolFolder()).filePath(files[0]));
    // The leading CRLF ties the match to the start of a header line, so the address cannot be
    // found inside another header's value.
    EXPECT_TRUE(headers.contains("\r\nTo: <partner@example.org>"));
    EXPECT_FALSE(headers.contains("evil"));
    EXPECT_FALSE(headers.contains("Zo"));
    EXPECT_TRUE(body.contains(name));
    EXPECT_TRUE(body.contains("K7MPQ2"));
    EXPECT_TRUE(body.contains("Einladungscode"));
}

TEST_F(InviteMail, BadFieldsAreRefusedAndNothingIsSent) {
    struct Case {
        const char* what;
        QJsonObject body;
    };
    // Starts from a valid body and changes one field, so a 400 can only come from that field. An
    // undefined value removes the key instead of storing it, which is how the missing name case is
    // built.
    const auto with = [](const char* key, const QJsonValue& v) {
        QJsonObject o = inviteBody("partner@example.org", "K7MPQ2");
        if (v.isUndefined())
            o.remove(QLatin1String(key));
        else
            o.insert(QLatin1String(key), v);
        return o;
    };
    const Case cases[] = {
        {"two addresses", with("to", "a@example.org,b@example.org")},
        {"header in the address", with("to", "a@example.org\r\nBcc: b@example.org")},
        {"address with a blank", with("to", "a b@example.org")},
        {"no domain dot", with("to", "a@localhost")},
        {"no at sign", with("to", "example.org")},
        {"line break in the name", with("name", "Sam\r\nBcc: x@example.org")},
        {"control character in the name", with("name", QString("Sa") + QChar(7) + "m")},
        {"empty name", with("name", "")},
        {"name too long", with("name", QString(65, 'n'))},
        {"code with an I", with("code", "K7MPQI")},
        {"lowercase code", with("code", "k7mpq2")},
        {"short code", with("code", "K7MPQ")},
        {"unknown language", with("lang", "es")},
        {"beta not a boolean", with("beta", "no")},
        {"missing name", with("name", QJsonValue::Undefined)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply r = http->post("/v1/invite", c.body);
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.code(), 12);
    }
    EXPECT_EQ(http->postRaw("/v1/invite", "{not json").status, 400);
    EXPECT_TRUE(spooled().isEmpty());
}

TEST_F(InviteMail, LimitsPerCodeRecipientAndSender) {
    // Per code: three mails, then 429 with a retry-after.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(http->post("/v1/invite", inviteBody(QStringLiteral("c%1@example.org").arg(i), "CCCCCC")).status, 200);
    // The recipient is new, so only the spent code can cause this refusal.
    const HttpReply byCode = http->post("/v1/invite", inviteBody("c9@example.org", "CCCCCC"));
    EXPECT_EQ(byCode.status, 429);
    EXPECT_EQ(byCode.code(), 7);
    EXPECT_GT(byCode.retryAfter(), 0);
    EXPECT_FALSE(byCode.retryAfterHeader.isEmpty());

    // Per recipient, whatever the case of the address.
    const QByteArray token = newToken();
    // Each mail uses a fresh code, which keeps the per-code limit out of play and leaves the
    // shared recipient as the cause of the 429 below.
    for (const char* code : {"RRRRR2", "RRRRR3", "RRRRR4"})
        ASSERT_EQ(http->post("/v1/invite", inviteBody("same@example.org", code)).status, 200);
    EXPECT_EQ(http->post("/v1/invite", inviteBody("SAME@example.org", "RRRRR5")).status, 429);

    // Per sender (an account token): ten, then 429; refused requests did not count.
    for (int i = 0; i < 10; ++i) {
        // Every request has its own recipient and code, so only the token's count grows. The codes
        // run from SSSSA2 to SSSSK2; the letter list skips I, which the service refuses in a code.
        const HttpReply r = http->postRaw(
            "/v1/invite",
            QJsonDocument(inviteBody(QStringLiteral("s%1@example.org").arg(i), QStringLiteral("SSSS%1%2").arg(QChar("ABCDEFGHJK"[i])).arg(2))).toJson(),
            token);
        ASSERT_EQ(r.status, 200) << i << r.body.toStdString();
    }
    EXPECT_EQ(http->postRaw("/v1/invite", QJsonDocument(inviteBody("s99@example.org", "SSSSZ9")).toJson(), token).status, 429);
    // Three mails by code, three by recipient and ten by sender make 16; the three refused
    // requests spooled nothing.
    EXPECT_EQ(spooled().size(), 3 + 3 + 10);
}

} // namespace
} // namespace vm::test
