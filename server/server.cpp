/*
 * Answers the JSON endpoints over HTTP and sorts incoming websockets to the push hub or the live
 * rooms. handleRequest copies what it needs into a Request, may apply an armed test fault, and
 * passes it to dispatch, which picks one handler by method and path. A handler checks the account,
 * then the body, then calls the store, and ends in reply or fail, which write the response
 * straight to the socket. The helpers account and jsonBody answer the client themselves when they
 * fail, so their callers must return without replying again.
 */
#include "server.h"

#include "auth.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTimer>
#include <cmath>

namespace vm::cloud {

namespace {

// Methods without a case become "OTHER", which equals none of the routes, so dispatch ends them
// with 405 or 404.
QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    default: return "OTHER";
    }
}

const char* statusText(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// In seconds, the unit of nowReferenceSeconds, from which invite subtracts it. The three limits
// below are counted separately over this same window, and reaching one of them is enough to refuse
// a mail.
constexpr double kMailWindow = 3600;
constexpr int kMailsPerSender = 10;
constexpr int kMailsPerRecipient = 3;
constexpr int kMailsPerCode = 3;

} // namespace

// The push hub's callback keeps a reference to store, as m_store does, so the store must outlive
// this server. The settings are copied.
CloudServer::CloudServer(const Settings& settings, Store& store, QObject* parent)
    : QAbstractHttpServer(parent), m_settings(settings), m_store(store),
      m_push([&store](const QString& account) { store.touchAccount(account); }),
      m_rooms(settings.keepaliveMs),
      m_mailer(settings.spoolFolder, settings.mailRelay, settings.mailFrom, settings.downloadUrl) {
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &CloudServer::adoptWebSockets);
}

// On failure the text is written through error without a null check, so callers must pass a valid
// pointer. The returned port is the one really bound, which matters when the configured port is 0
// and the system picks one.
quint16 CloudServer::start(QString* error) {
    auto* server = new QTcpServer(this);
    if (!server->listen(m_settings.listen, m_settings.port)) {
        *error = server->errorString();
        delete server;
        return 0;
    }
    bind(server);
    return server->serverPort();
}

// One signal may stand for several waiting connections, so the loop drains the queue. release()
// gives up the smart pointer's ownership, which means each branch has to see to the socket's
// lifetime; the last one does so by parenting it here and deleting it on disconnect.
void CloudServer::adoptWebSockets() {
    while (hasPendingWebSocketConnections()) {
        QWebSocket* socket = nextPendingWebSocketConnection().release();
        if (!socket)
            return;
        const QString path = socket->requestUrl().path(QUrl::FullyEncoded);
        if (path == QLatin1String("/v1/push")) {
            m_push.adopt(socket, socket->request().rawHeader("Authorization"));
        } else if (path.startsWith(QLatin1String("/v1/room/"))) {
            m_rooms.adopt(socket);
        } else {
            socket->setParent(this);
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "no such websocket");
        }
    }
}

bool CloudServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Websocket upgrades pass through here too; the base class hands them on afterwards.
    if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0 &&
        request.value("Connection").toLower().contains("upgrade"))
        return true;
    // Everything is copied out of the request because a stalled dispatch or a mail delivery may
    // answer after this call has returned. The socket is held in a QPointer, which turns null if
    // the socket is destroyed in the meantime.
    Request r;
    r.method = methodName(request.method());
    r.path = request.url().path(QUrl::FullyEncoded);
    r.authorization = request.value("Authorization");
    r.body = request.body();
    r.remote = request.remoteAddress();
    r.closeAfter = request.value("Connection").compare("close", Qt::CaseInsensitive) == 0;
    r.socket = socket;

    // Each request that gets here uses up one armed fault: with a count of 2, the next two are hit
    // and the third runs normally. Test paths are exempt so that faults can be armed again or
    // cleared, and websocket upgrades have already returned above.
    if (m_settings.testFaults && m_faultCount > 0 && !r.path.startsWith(QLatin1String("/v1/test/"))) {
        --m_faultCount;
        if (m_faultError) {
            fail(r, *m_faultError);
            return true;
        }
        // Without an armed error the fault is a delay: the request is carried out after m_stallMs,
        // unless the client has hung up by then, in which case it has no effect at all.
        QTimer::singleShot(m_stallMs, this, [this, r] {
            if (r.socket && r.socket->state() == QAbstractSocket::ConnectedState)
                dispatch(r);
        });
        return true;
    }
    dispatch(r);
    return true;
}

// Only the socket is filled in, which is all fail needs; closeAfter stays false, so the connection
// is left open after the 404.
void CloudServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    Request r;
    r.socket = socket;
    fail(r, Error{Code::InvalidArguments, "no such endpoint", 0, 404});
}

// Size is checked before any routing, then the fixed routes, then the fetch of a single record,
// whose path is open-ended. What remains is 405 for a path that exists under another method and
// 404 otherwise.
void CloudServer::dispatch(const Request& r) {
    if (r.body.size() > kMaxBodyBytes)
        return fail(r, Error{Code::InvalidArguments, "the request body is larger than 32 MiB", 0, 413});

    const auto route = [&](const char* method, const char* path) {
        return r.path == QLatin1String(path) && r.method == method;
    };
    if (route("GET", "/v1/account"))
        return getAccount(r);
    if (route("POST", "/v1/records/save"))
        return saveRecord(r, false);
    if (route("POST", "/v1/records/insert"))
        return saveRecord(r, true);
    if (route("POST", "/v1/records/fetch"))
        return fetchMany(r);
    if (route("POST", "/v1/records/query"))
        return query(r);
    if (route("GET", "/v1/subscriptions"))
        return listSubscriptions(r);
    if (route("POST", "/v1/subscriptions"))
        return saveSubscription(r);
    if (route("POST", "/v1/invite"))
        return invite(r);
    if (m_settings.testFaults && route("POST", "/v1/test/faults"))
        return armFaults(r);
    static const QString recordPrefix = QStringLiteral("/v1/records/");
    // The slash test looks at the still-encoded path, so /v1/records/a%20b fetches "a b" while
    // /v1/records/a/b falls through to 405. A GET on /v1/records/save also lands here and looks
    // for a record named "save", since that route takes only POST.
    if (r.method == "GET" && r.path.startsWith(recordPrefix) && !r.path.mid(recordPrefix.size()).contains('/'))
        return fetchOne(r, QUrl::fromPercentEncoding(r.path.mid(recordPrefix.size()).toLatin1()));

    static const QStringList known{"/v1/account", "/v1/records/save", "/v1/records/insert", "/v1/records/fetch",
                                   "/v1/records/query", "/v1/subscriptions", "/v1/invite"};
    if (known.contains(r.path) || r.path.startsWith(recordPrefix))
        return fail(r, Error{Code::InvalidArguments, "method not allowed", 0, 405});
    fail(r, Error{Code::InvalidArguments, "no such endpoint", 0, 404});
}

// Does nothing when the client is gone, so late callbacks may call it freely. The response is
// assembled by hand, and Content-Length has to be the byte count of the encoded JSON for the
// client to find the end of the body on a connection that stays open.
void CloudServer::reply(const Request& r, int status, const QJsonObject& body, double retryAfter) {
    if (!r.socket || r.socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray content = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    head += "Content-Type: application/json\r\n";
    head += "Content-Length: " + QByteArray::number(content.size()) + "\r\n";
    // The header takes whole seconds, so the value is rounded up: 0.2 becomes 1, where rounding
    // down would invite an immediate retry. Zero leaves the header out.
    if (retryAfter > 0)
        head += "Retry-After: " + QByteArray::number(qint64(std::ceil(retryAfter))) + "\r\n";
    if (r.closeAfter)
        head += "Connection: close\r\n";
    head += "\r\n";
    r.socket->write(head + content);
    // disconnectFromHost lets pending data go out before it closes, so the response just written
    // is not cut off.
    if (r.closeAfter)
        r.socket->disconnectFromHost();
}

// The JSON error goes out for each code, but the Retry-After header only for codes that carry one.
void CloudServer::fail(const Request& r, const Error& e) {
    reply(r, e.status(), QJsonObject{{"error", e.toJson()}}, Error::carriesRetryAfter(e.code) ? e.retryAfter : 0);
}

// Resolves the token to an account and records its activity in the store. An empty result means
// the error response has already been sent, either 'not authenticated' or the store's own error.
std::optional<QString> CloudServer::account(const Request& r) {
    const auto account = accountForHeader(r.authorization);
    if (!account) {
        fail(r, Error{Code::NotAuthenticated,
                      r.authorization.isEmpty() ? "missing Authorization: Bearer <account token>"
                                                : "malformed account token"});
        return std::nullopt;
    }
    if (auto e = m_store.touchAccount(*account)) {
        fail(r, *e);
        return std::nullopt;
    }
    return account;
}

std::optional<QJsonObject> CloudServer::jsonBody(const Request& r) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &err);
    // Valid JSON with an array at the top parses without error, hence the separate object test.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(r, Error::invalid("the body must be a JSON object"));
        return std::nullopt;
    }
    return doc.object();
}

void CloudServer::getAccount(const Request& r) {
    if (account(r))
        reply(r, 200, {{"status", "available"}});
}

// createOnly is passed on to the store and is the only difference between insert and save. The
// answer is built from the record the store returns, not from the one the client sent.
void CloudServer::saveRecord(const Request& r, bool createOnly) {
    const auto who = account(r);
    if (!who)
        return;
    const auto body = jsonBody(r);
    if (!body)
        return;
    auto parsed = parseRecord(body->value("record"));
    if (auto* e = std::get_if<Error>(&parsed))
        return fail(r, *e);
    auto saved = m_store.save(*who, std::get<Record>(std::move(parsed)), createOnly);
    if (auto* e = std::get_if<Error>(&saved))
        return fail(r, *e);
    const auto& s = std::get<Store::Saved>(saved);
    reply(r, 200, {{"record", recordToJson(s.record)}});
    // Runs only after a successful save and after the reply is written, so no subscriber is told
    // of a record that was refused.
    notifySubscribers(s.record, s.created);
}

void CloudServer::notifySubscribers(const Record& record, bool created) {
    // The store narrows by record type; matches then decides on the record itself and on whether
    // it was created or updated.
    for (const Subscription& s : m_store.subscriptionsOn(record.type)) {
        if (!s.matches(record, created))
            continue;
        m_push.push(s.account, {{"type", "push"},
                                {"subscriptionId", s.id},
                                {"recordType", record.type},
                                {"recordName", record.name},
                                {"event", created ? "create" : "update"},
                                {"contentAvailable", s.contentAvailable},
                                {"badge", s.badge}});
    }
}

void CloudServer::fetchOne(const Request& r, const QString& name) {
    if (!account(r))
        return;
    auto fetched = m_store.fetch(name);
    if (auto* e = std::get_if<Error>(&fetched))
        return fail(r, *e);
    reply(r, 200, {{"record", recordToJson(std::get<Record>(fetched))}});
}

// The whole list is checked before the first lookup, so a bad entry fails the request without
// touching any record. Results follow the order of the names, and a name given twice is looked up
// and answered twice.
void CloudServer::fetchMany(const Request& r) {
    if (!account(r))
        return;
    const auto body = jsonBody(r);
    if (!body)
        return;
    const QJsonValue names = body->value("recordNames");
    if (!names.isArray() || names.toArray().isEmpty() || names.toArray().size() > kMaxBatch)
        return fail(r, Error::invalid(QStringLiteral("recordNames must be an array of 1 to %1 names").arg(kMaxBatch)));
    for (const QJsonValue& n : names.toArray())
        if (!n.isString())
            return fail(r, Error::invalid("recordNames may hold only strings"));
    QJsonArray results;
    for (const QJsonValue& n : names.toArray()) {
        auto fetched = m_store.fetch(n.toString());
        if (auto* e = std::get_if<Error>(&fetched)) {
            // An unavailable store fails the whole batch, so the client can retry it as one. Other
            // errors, such as those about a single name, are placed beside that name while the
            // response itself stays 200.
            if (e->code == Code::ServiceUnavailable)
                return fail(r, *e);
            results.append(QJsonObject{{"recordName", n}, {"error", e->toJson()}});
        } else {
            results.append(QJsonObject{{"recordName", n}, {"record", recordToJson(std::get<Record>(fetched))}});
        }
    }
    reply(r, 200, {{"results", results}});
}

void CloudServer::query(const Request& r) {
    if (!account(r))
        return;
    const auto body = jsonBody(r);
    if (!body)
        return;
    const QString type = body->value("recordType").toString();
    if (!isRecordType(type))
        return fail(r, Error::invalid("recordType is missing or outside [A-Za-z][A-Za-z0-9_]{0,63}"));
    const QJsonObject filter = body->value("filter").toObject();
    const QString field = filter.value("field").toString();
    if (!isFieldName(field))
        return fail(r, Error::invalid("filter.field is missing or not a field name"));
    auto value = parseTypedValue(filter.value("value"), true);
    // The parser's reason is kept but prefixed, so the client can tell which part of the request
    // was wrong.
    if (auto* e = std::get_if<Error>(&value))
        return fail(r, Error::invalid("filter.value: " + e->reason));
    int limit = kMaxPage;
    if (body->contains("limit")) {
        const QJsonValue l = body->value("limit");
        // JSON numbers arrive as doubles, so wholeness is tested by hand: 2.5 and 0 are refused, 3
        // passes. An explicit null is refused too, while leaving limit out gives kMaxPage.
        if (!l.isDouble() || l.toDouble() != std::trunc(l.toDouble()) || l.toDouble() < 1 || l.toDouble() > kMaxPage)
            return fail(r, Error::invalid(QStringLiteral("limit must be an integer from 1 to %1").arg(kMaxPage)));
        limit = l.toInt();
    }
    const QJsonValue cursor = body->value("cursor");
    // Absent and null both reach the store as an empty string. That mirrors the answer below,
    // where an empty cursor is sent as null, so a client can hand back what it received.
    if (!cursor.isUndefined() && !cursor.isNull() && !cursor.isString())
        return fail(r, Error::invalid("cursor must be a string or null"));
    auto page = m_store.query(type, field, std::get<QJsonObject>(value), limit, cursor.toString());
    if (auto* e = std::get_if<Error>(&page))
        return fail(r, *e);
    const auto& p = std::get<Store::Page>(page);
    QJsonArray records;
    for (const Record& rec : p.records)
        records.append(recordToJson(rec));
    reply(r, 200, {{"records", records}, {"cursor", p.cursor.isEmpty() ? QJsonValue() : QJsonValue(p.cursor)}});
}

void CloudServer::saveSubscription(const Request& r) {
    const auto who = account(r);
    if (!who)
        return;
    const auto body = jsonBody(r);
    if (!body)
        return;
    auto parsed = Subscription::fromJson(body->value("subscription"));
    if (auto* e = std::get_if<Error>(&parsed))
        return fail(r, *e);
    Subscription s = std::get<Subscription>(std::move(parsed));
    // The owner comes from the token and overwrites whatever parsing left there, so a body cannot
    // choose another account. It must be set before the store sees the subscription.
    s.account = *who;
    if (auto e = m_store.saveSubscription(s))
        return fail(r, *e);
    reply(r, 200, {{"subscription", s.toJson()}});
}

void CloudServer::listSubscriptions(const Request& r) {
    const auto who = account(r);
    if (!who)
        return;
    QJsonArray list;
    for (const Subscription& s : m_store.subscriptionsOf(*who))
        list.append(s.toJson());
    reply(r, 200, {{"subscriptions", list}});
}

// Checks the three mail limits, books the mail in the store, then delivers it and answers from the
// delivery callback. The prefixes "address:" and "account:" keep the two kinds of sender from
// sharing a count.
void CloudServer::invite(const Request& r) {
    // The token is optional here (the app sends none); when present it names the sender.
    QString sender = "address:" + r.remote.toString();
    // A token that is present but malformed is refused; it does not fall back to counting by
    // address.
    if (!r.authorization.isEmpty()) {
        const auto who = account(r);
        if (!who)
            return;
        sender = "account:" + *who;
    }
    const auto body = jsonBody(r);
    if (!body)
        return;
    auto parsed = parseInvite(*body);
    if (auto* e = std::get_if<Error>(&parsed))
        return fail(r, *e);
    const InviteRequest invite = std::get<InviteRequest>(parsed);
    // Lower case is used for counting only, so spellings that differ in case share one limit. The
    // mail itself goes out with the address as given.
    const QString recipient = invite.to.toLower();

    const double since = nowReferenceSeconds() - kMailWindow;
    // The advised wait is the full 3600 seconds, even if an older mail drops out of the window
    // sooner.
    const Error limited{Code::RateLimited, "too many invite mails; try again in an hour", kMailWindow};
    if (m_store.mailsSince(Store::MailKey::Sender, sender, since) >= kMailsPerSender ||
        m_store.mailsSince(Store::MailKey::Recipient, recipient, since) >= kMailsPerRecipient ||
        m_store.mailsSince(Store::MailKey::Code, invite.code, since) >= kMailsPerCode)
        return fail(r, limited);

    // Booked before delivery, so that requests arriving while this mail is under way already count
    // it. A failed delivery takes the entry back through forgetMail and so costs the sender
    // nothing.
    auto id = m_store.recordMail(sender, recipient, invite.code);
    if (auto* e = std::get_if<Error>(&id))
        return fail(r, *e);
    const qlonglong mailId = std::get<qlonglong>(id);
    // The request is captured by value, since the callback may run after the caller's copy is
    // gone.
    m_mailer.deliver(invite, [this, r, mailId](std::optional<Error> e) {
        if (e) {
            m_store.forgetMail(mailId);
            return fail(r, *e);
        }
        reply(r, 200, {{"sent", true}});
    });
}

void CloudServer::armFaults(const Request& r) {
    const auto body = jsonBody(r);
    if (!body)
        return;
    // toInt falls back to -1 for a missing, non-numeric or fractional count, so the one test below
    // catches them all. A count of 0 is valid and disarms the faults, needing neither code nor
    // stallMs.
    const int count = body->value("count").toInt(-1);
    if (count < 0)
        return fail(r, Error::invalid("count must be a whole number, 0 or more"));
    std::optional<Error> error;
    int stall = 0;
    if (body->contains("code")) {
        const int code = body->value("code").toInt();
        const double after = body->value("retryAfter").toDouble(1.0);
        // Written as !(after >= 0) so that a NaN would be refused along with negative numbers. A
        // missing retryAfter counts as 1 second, and when code is present stallMs is not read.
        if ((code != 6 && code != 7 && code != 23) || !(after >= 0))
            return fail(r, Error::invalid("code must be 6, 7 or 23 and retryAfter a number of seconds"));
        error = Error{Code(code), code == 7 ? "rate limited (test fault)" : code == 6 ? "service unavailable (test fault)"
                                                                                  : "zone busy (test fault)",
                      after};
    } else if (count > 0) {
        stall = body->value("stallMs").toInt(-1);
        if (stall < 0)
            return fail(r, Error::invalid("give either code (with retryAfter) or stallMs"));
    }
    // Set together and only after all checks, so a refused request leaves the earlier arming in
    // place. Arming a stall clears an old error, which handleRequest would otherwise prefer.
    m_faultCount = count;
    m_faultError = error;
    m_stallMs = stall;
    reply(r, 200, {{"armed", count > 0}});
}

} // namespace vm::cloud
