/*
 * Checks invite requests, turns them into mail and hands the mail to an SMTP relay or a spool
 * folder. parseInvite vets the JSON members first, and composeInvite relies on that, since it puts
 * the address and language into headers without escaping. Mailer::deliver composes the message,
 * then picks the route by whether a relay is set. Spooling finishes within the call, while a relay
 * delivery lives on as an SmtpSession driven by socket events. Either way the outcome comes
 * through the Done callback, where nullopt means success.
 */
#include "mail.h"

#include <QDir>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <cstdio>

namespace vm::cloud {

namespace {

// One limit for the whole delivery, armed once in the constructor and not restarted by replies.
constexpr int kRelayTimeoutMs = 15000;

struct Texts {
    const char* subject;
    const char* body; // %1 name, %2 code, %3 download page
};

Texts textsFor(const QString& lang) {
    if (lang == "fr")
        return {"Une invitation sur Velmarin ♡",
                "%1 t'invite sur Velmarin ♡\n\nTon code d'invitation : %2\n\n"
                "Installe Velmarin depuis %3, ouvre-le et saisis ce code quand il te le demande. "
                "Le code est valable 24 heures.\n"};
    if (lang == "de")
        return {"Eine Einladung zu Velmarin ♡",
                "%1 lädt dich zu Velmarin ein ♡\n\nDein Einladungscode: %2\n\n"
                "Hol dir Velmarin unter %3, öffne es und gib diesen Code ein, wenn danach gefragt wird. "
                "Der Code gilt 24 Stunden.\n"};
    return {"You're invited to Velmarin ♡",
            "%1 invited you to Velmarin ♡\n\nYour invite code: %2\n\n"
            "Get Velmarin at %3, open it and type this code when it asks for one. "
            "The code works for 24 hours.\n"};
}

// Each line, the last included, ends in CRLF and holds at most 76 characters, the MIME limit for
// base64. For example, 100 bytes encode to 136 characters, giving lines of 76 and 60.
QByteArray wrappedBase64(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// U+FEFF needs its own test because Unicode classes it as a format character, not a control or
// separator.
bool badNameChar(QChar c) {
    const auto cat = c.category();
    return cat == QChar::Other_Control || cat == QChar::Separator_Line ||
           cat == QChar::Separator_Paragraph || c == QChar(0xFEFF);
}

// One SMTP delivery: greeting, EHLO, MAIL, RCPT, DATA, message, QUIT. Every reply must be the
// expected class; anything else, a drop or the timeout fails the delivery.
class SmtpSession : public QObject {
public:
    SmtpSession(const QString& host, quint16 port, QByteArray from, QByteArray to, QByteArray message,
                Mailer::Done done, QObject* parent)
        : QObject(parent), m_done(std::move(done)) {
        // Dot-stuffing: a line that starts with "." gets another.
        message.replace("\r\n.", "\r\n..");
        // The replacement above finds only dots that follow a CRLF, so a dot opening the message
        // is handled here. Unstuffed, a line holding a lone dot would end DATA early.
        if (message.startsWith('.'))
            message.prepend('.');
        // Each pair is what to send and the reply code it should bring. The first sends nothing
        // because the server speaks first.
        m_steps = {{"", 220},
                   {"EHLO velmarin-cloud\r\n", 250},
                   {"MAIL FROM:<" + from + ">\r\n", 250},
                   {"RCPT TO:<" + to + ">\r\n", 250},
                   {"DATA\r\n", 354},
                   {message + "\r\n.\r\n", 250},
                   {"QUIT\r\n", 221}};
        connect(&m_socket, &QTcpSocket::readyRead, this, &SmtpSession::onRead);
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { finish(false); });
        QTimer::singleShot(kRelayTimeoutMs, this, [this] { finish(false); });
        m_socket.connectToHost(host, port);
    }

private:
    // Handles whole lines only; a partial one stays buffered until the next readyRead. m_step is
    // the step whose reply is awaited.
    void onRead() {
        while (m_socket.canReadLine()) {
            const QByteArray line = m_socket.readLine().trimmed();
            if (line.size() < 3)
                return finish(false);
            if (line.size() > 3 && line[3] == '-')
                continue; // a multi-line reply goes on
            // Text that is no number gives 0, which fails the class test below.
            const int code = line.left(3).toInt();
            const int want = m_steps[m_step].second;
            // The message itself is handed on once DATA's end is accepted; QUIT's answer is a courtesy.
            if (want == 221)
                return finish(true);
            // Comparing hundreds lets 251 pass for 250 after RCPT. DATA needs exactly 354, as the
            // message may follow only then.
            if (code / 100 != want / 100 || (want == 354 && code != 354))
                return finish(false);
            if (++m_step == m_steps.size())
                return finish(true);
            m_socket.write(m_steps[m_step].first);
            // Reaching QUIT, index 6 of 7, means the relay took the message, so a later drop or
            // timeout still reports success.
            if (m_step == m_steps.size() - 1)
                m_delivered = true;
        }
    }
    // The first outcome wins. m_done is emptied before abort(), so an error signal or the timer
    // arriving afterwards returns at the check above and the callback runs once.
    void finish(bool ok) {
        if (!m_done)
            return;
        auto done = std::move(m_done);
        m_done = nullptr;
        m_socket.abort();
        done((ok || m_delivered) ? std::nullopt
                                 : std::optional<Error>(Error{Code::ServiceUnavailable, "the mail relay refused the mail", 60}));
        deleteLater();
    }

    QTcpSocket m_socket;
    QList<std::pair<QByteArray, int>> m_steps;
    qsizetype m_step = 0;
    bool m_delivered = false;
    Mailer::Done m_done;
};

} // namespace

bool isMailAddress(const QString& s) {
    static const QRegularExpression re(
        "\\A(?=.{3,254}\\z)"
        "([A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
        "@([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+)\\z");
    const auto m = re.match(s);
    // The pattern bounds the whole address at 254 characters; the 64-character limit of the local
    // part is checked here.
    return m.hasMatch() && m.captured(1).size() <= 64;
}

// Reports the first member that fails, in the order tested. A body that is no object has no
// members, so it fails at "to".
std::variant<InviteRequest, Error> parseInvite(const json::value* body) {
    // A member's text, or nothing when it is absent or no string.
    const auto text = [body](std::string_view key) -> std::optional<QString> {
        const json::value* v = member(body, key);
        if (!v || !v->is_string())
            return std::nullopt;
        return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
    };
    const auto to = text("to"), name = text("name"), code = text("code"), lang = text("lang");
    const json::value* beta = member(body, "beta");
    if (!to || !isMailAddress(*to))
        return Error::invalid("\"to\" must be one e-mail address");
    // size() counts UTF-16 units, so a character outside the basic plane, such as many emoji, uses
    // two of the 64.
    if (!name || name->isEmpty() || name->size() > 64)
        return Error::invalid("\"name\" must be a text of 1 to 64 characters");
    for (QChar c : *name)
        if (badNameChar(c))
            return Error::invalid("\"name\" may not hold control characters or line breaks");
    if (!code || code->size() != 6 ||
        !QRegularExpression("\\A[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{6}\\z").match(*code).hasMatch())
        return Error::invalid("\"code\" must be an invite code");
    if (!lang || !QStringList{"en", "fr", "de"}.contains(*lang))
        return Error::invalid("\"lang\" must be en, fr or de");
    if (!beta || !beta->is_bool())
        return Error::invalid("\"beta\" must be a boolean");
    InviteRequest r;
    r.to = *to;
    r.name = *name;
    r.code = *code;
    r.lang = *lang;
    r.beta = beta->get_bool();
    return r;
}

QByteArray composeInvite(const InviteRequest& r, const QString& from, const QString& downloadUrl,
                         const QDateTime& now) {
    const Texts t = textsFor(r.lang);
    // One arg() call with all three values substitutes in a single pass, so a name containing "%2"
    // stays literal. Chained calls would replace it with the code.
    const QString body = QString::fromUtf8(t.body).arg(r.name, r.code, downloadUrl);
    const QByteArray domain = from.section('@', 1).toLatin1();
    QByteArray m;
    m += "From: Velmarin <" + from.toLatin1() + ">\r\n";
    m += "To: <" + r.to.toLatin1() + ">\r\n";
    // The heart is not ASCII, so the subject travels as a base64 encoded word.
    m += "Subject: =?UTF-8?B?" + QByteArray(t.subject).toBase64() + "?=\r\n";
    // The C locale keeps day and month names English, as mail dates require, and toUTC() makes the
    // fixed +0000 true.
    m += "Date: " + QLocale::c().toString(now.toUTC(), "ddd, dd MMM yyyy HH:mm:ss").toLatin1() + " +0000\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" + domain + ">\r\n";
    m += "Content-Language: " + r.lang.toLatin1() + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "\r\n";
    // Line ends become CRLF before encoding, because the decoded text must carry them too.
    m += wrappedBase64(body.toUtf8().replace("\n", "\r\n"));
    return m;
}

Mailer::Mailer(QString spool, QString relay, QString from, QString downloadUrl, QObject* parent)
    : QObject(parent), m_spool(std::move(spool)), m_relay(std::move(relay)), m_from(std::move(from)),
      m_downloadUrl(std::move(downloadUrl)) {}

// With no relay, done runs before this returns, so callers must be ready for it at once.
void Mailer::deliver(const InviteRequest& r, Done done) {
    const QByteArray message = composeInvite(r, m_from, m_downloadUrl, QDateTime::currentDateTimeUtc());
    if (m_relay.isEmpty()) {
        done(spool(message, r.code));
        return;
    }
    relay(r.to, message, std::move(done));
}

std::optional<Error> Mailer::spool(const QByteArray& message, const QString& code) {
    const Error failed{Code::ServiceUnavailable, "the mail could not be spooled", 60};
    if (!QDir().mkpath(m_spool))
        return failed;
    // The timestamp sorts mails by second; 64 random bits, padded to 16 hex digits, keep those of
    // one second apart.
    const QString name = QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss'Z'") + '-' +
                         QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0') +
                         ".eml";
    // Written under a temporary name and renamed, so a reader never sees half a mail.
    QSaveFile f(QDir(m_spool).filePath(name));
    // A short write counts as failure. Without a commit, QSaveFile discards its temporary file on
    // destruction.
    if (!f.open(QIODevice::WriteOnly) || f.write(message) != message.size() || !f.commit())
        return failed;
    // The spool stands in for a mail relay on a machine of one's own: whoever runs the service
    // reads the code here rather than decoding the mail's body.
    std::fprintf(stderr, "velmarin-cloud: invite mail spooled as %s (invite code %s)\n",
                 qPrintable(QDir(m_spool).filePath(name)), qPrintable(code));
    return std::nullopt;
}

void Mailer::relay(const QString& to, const QByteArray& message, Done done) {
    // Splits at the last colon, so "::1:25" gives host "::1" and port 25.
    const QString host = m_relay.section(':', 0, -2);
    const quint16 port = m_relay.section(':', -1).toUShort();
    // The session deletes itself when finished; the mailer as parent deletes one still open.
    new SmtpSession(host, port, m_from.toLatin1(), to.toLatin1(), message, std::move(done), this);
}

} // namespace vm::cloud
