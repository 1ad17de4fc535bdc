#include "api.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QUrl>
#include <unordered_set>

namespace vm::cloud {

namespace {

constexpr double kMailWindow = 3600;

QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A JSON string literal of a name that is not yet known to be plain.
QByteArray jsonString(const QString& s) {
    const QByteArray doc = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return doc.mid(1, doc.size() - 2);
}

} // namespace

Api::Api(const Settings& settings, State& state, PushHub& push, Mailer& mailer, asio::io_context& timers)
    : m_settings(settings), m_state(state), m_push(push), m_mailer(mailer), m_timers(timers) {}

std::optional<std::string> Api::accountOfToken(std::string_view token) {
    // An account token is 32 to 128 characters of the base64url alphabet. The service keeps only
    // its SHA-256, which is the account's identity; the token itself is never stored or logged.
    if (token.size() < 32 || token.size() > 128)
        return std::nullopt;
    for (char c : token) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok)
            return std::nullopt;
    }
    return QCryptographicHash::hash(QByteArrayView(token.data(), qsizetype(token.size())),
                                    QCryptographicHash::Sha256).toHex().toStdString();
}

std::optional<std::string> Api::accountOfHeader(std::string_view header) {
    constexpr std::string_view prefix = "Bearer ";
    if (header.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return accountOfToken(header.substr(prefix.size()));
}

void Api::registerAccount(const std::string& account, std::function<void()> then) {
    const QString a = QString::fromStdString(account);
    if (m_state.knowsAccount(a))
        return then();
    m_state.touchAccount(a, [then](std::optional<Error> e) {
        if (!e)
            then();
    });
}

void Api::handle(HttpRequest r, Respond respond) {
    auto c = std::make_shared<Call>(Call{std::move(r), std::move(respond)});
    if (m_settings.testFaults && c->r.target.rfind("/v1/test/", 0) != 0) {
        std::unique_lock g(m_faultLock);
        if (m_faultCount > 0) {
            --m_faultCount;
            if (m_faultError) {
                const Error e = *m_faultError;
                g.unlock();
                return fail(c, e);
            }
            auto timer = std::make_shared<asio::steady_timer>(m_timers, std::chrono::milliseconds(m_stallMs));
            g.unlock();
            timer->async_wait([this, c, timer](beast::error_code) { dispatch(c); });
            return;
        }
    }
    dispatch(c);
}

void Api::dispatch(const CallPtr& c) {
    const std::string& path = c->r.target;
    const std::string& method = c->r.method;
    const auto route = [&](const char* m, const char* p) { return path == p && method == m; };
    if (route("GET", "/v1/account"))
        return withAccount(c, [c](const QString&) { reply(c, 200, {{"status", "available"}}); });
    if (route("POST", "/v1/records/save"))
        return saveRecord(c, false);
    if (route("POST", "/v1/records/insert"))
        return saveRecord(c, true);
    if (route("POST", "/v1/records/fetch"))
        return fetchMany(c);
    if (route("POST", "/v1/records/query"))
        return query(c);
    if (route("GET", "/v1/subscriptions"))
        return listSubscriptions(c);
    if (route("POST", "/v1/subscriptions"))
        return saveSubscription(c);
    if (route("POST", "/v1/invite"))
        return invite(c);
    if (m_settings.testFaults && route("POST", "/v1/test/faults"))
        return armFaults(c);
    static const std::string recordPrefix = "/v1/records/";
    const bool underRecords = path.rfind(recordPrefix, 0) == 0;
    if (method == "GET" && underRecords && path.find('/', recordPrefix.size()) == std::string::npos &&
        path.find('?') == std::string::npos)
        return fetchOne(c, QUrl::fromPercentEncoding(QByteArray::fromStdString(path.substr(recordPrefix.size()))));

    static const std::unordered_set<std::string> known{"/v1/account", "/v1/records/save", "/v1/records/insert",
                                                       "/v1/records/fetch", "/v1/records/query", "/v1/subscriptions",
                                                       "/v1/invite"};
    if (known.count(path) || underRecords)
        return fail(c, Error{Code::InvalidArguments, "method not allowed", 0, 405});
    fail(c, Error{Code::InvalidArguments, "no such endpoint", 0, 404});
}

void Api::reply(const CallPtr& c, int status, const QJsonObject& body, double retryAfter) {
    c->respond(HttpAnswer{status, {compact(body)}, retryAfter});
}

void Api::fail(const CallPtr& c, const Error& e) {
    reply(c, e.status(), QJsonObject{{"error", e.toJson()}}, Error::carriesRetryAfter(e.code) ? e.retryAfter : 0);
}

void Api::withAccount(const CallPtr& c, std::function<void(const QString&)> then) {
    const auto account = accountOfHeader(c->r.authorization);
    if (!account)
        return fail(c, Error{Code::NotAuthenticated, c->r.authorization.empty()
                                                         ? "missing Authorization: Bearer <account token>"
                                                         : "malformed account token"});
    const QString a = QString::fromStdString(*account);
    if (m_state.knowsAccount(a))
        return then(a);
    // The first request of a new token registers it, durably, before it is served.
    m_state.touchAccount(a, [c, a, then = std::move(then)](std::optional<Error> e) {
        if (e)
            return fail(c, *e);
        then(a);
    });
}

std::optional<QJsonObject> Api::jsonBody(const CallPtr& c) {
    if (!isStrictJsonText(c->r.body)) {
        fail(c, Error::invalid("the body must be UTF-8 JSON without lone surrogates"));
        return std::nullopt;
    }
    if (c->r.body.find("int64") != std::string::npos && !int64ValuesArePlainIntegers(c->r.body)) {
        fail(c, Error::invalid("an int64 value must be a JSON integer from -2^63 to 2^63-1, "
                               "without fraction or exponent"));
        return std::nullopt;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(c->r.body), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(c, Error::invalid("the body must be a JSON object"));
        return std::nullopt;
    }
    return doc.object();
}

void Api::saveRecord(const CallPtr& c, bool createOnly) {
    withAccount(c, [this, c, createOnly](const QString& who) {
        const auto body = jsonBody(c);
        if (!body)
            return;
        auto parsed = parseRecord(body->value("record"));
        if (auto* e = std::get_if<Error>(&parsed))
            return fail(c, *e);
        m_state.save(who, std::get<Record>(std::move(parsed)), createOnly,
                     [this, c](std::variant<State::Saved, Error> saved) {
            if (auto* e = std::get_if<Error>(&saved))
                return fail(c, *e);
            const auto& s = std::get<State::Saved>(saved);
            c->respond(HttpAnswer{200, {"{\"record\":", s.record->json, "}"}, 0});
            notifySubscribers(s.record->record, s.created);
        });
    });
}

void Api::notifySubscribers(const Record& record, bool created) {
    for (const SubscriptionPtr& s : m_state.subscribersOf(record, created)) {
        m_push.push(s->account.toStdString(),
                    std::make_shared<const std::string>(compact({{"type", "push"},
                                                                 {"subscriptionId", s->id},
                                                                 {"recordType", record.type},
                                                                 {"recordName", record.name},
                                                                 {"event", created ? "create" : "update"},
                                                                 {"contentAvailable", s->contentAvailable},
                                                                 {"badge", s->badge}})
                                                            .toStdString()));
    }
}

void Api::fetchOne(const CallPtr& c, const QString& name) {
    withAccount(c, [this, c, name](const QString&) {
        if (!isRecordName(name))
            return fail(c, Error::invalid("a record name must match [A-Za-z0-9][A-Za-z0-9._-]{0,254}"));
        const RecordPtr r = m_state.record(name);
        if (!r)
            return fail(c, Error::unknown("no record named " + name));
        c->respond(HttpAnswer{200, {"{\"record\":", r->json, "}"}, 0});
    });
}

void Api::fetchMany(const CallPtr& c) {
    withAccount(c, [this, c](const QString&) {
        const auto body = jsonBody(c);
        if (!body)
            return;
        const QJsonValue names = body->value("recordNames");
        if (!names.isArray() || names.toArray().isEmpty() || names.toArray().size() > kMaxBatch)
            return fail(c, Error::invalid(QStringLiteral("recordNames must be an array of 1 to %1 names").arg(kMaxBatch)));
        QSet<QString> seen;
        for (const QJsonValue& n : names.toArray()) {
            if (!n.isString())
                return fail(c, Error::invalid("recordNames may hold only strings"));
            if (seen.contains(n.toString()))
                return fail(c, Error::invalid("recordNames must name each record once"));
            seen.insert(n.toString());
        }
        // Each answer is the record as rendered at its save; the pieces go out as they are.
        HttpAnswer a{200, {"{\"results\":["}, 0};
        qsizetype total = 0;
        bool first = true;
        for (const QJsonValue& n : names.toArray()) {
            const QString name = n.toString();
            a.body.push_back(QByteArray(first ? "" : ",") + "{\"recordName\":" + jsonString(name) + ',');
            first = false;
            if (!isRecordName(name)) {
                a.body.push_back("\"error\":" + compact(Error::invalid("a record name must match "
                                                                       "[A-Za-z0-9][A-Za-z0-9._-]{0,254}").toJson()) + '}');
                continue;
            }
            const RecordPtr r = m_state.record(name);
            if (!r) {
                a.body.push_back("\"error\":" + compact(Error::unknown("no record named " + name).toJson()) + '}');
                continue;
            }
            total += r->json.size();
            if (total > kMaxFetchAnswerBytes)
                return fail(c, Error::invalid("the answer would exceed 64 MiB; fetch fewer records at once"));
            a.body.push_back("\"record\":");
            a.body.push_back(r->json);
            a.body.push_back("}");
        }
        a.body.push_back("]}");
        c->respond(std::move(a));
    });
}

void Api::query(const CallPtr& c) {
    withAccount(c, [this, c](const QString&) {
        const auto body = jsonBody(c);
        if (!body)
            return;
        const QString type = body->value("recordType").toString();
        if (!isRecordType(type))
            return fail(c, Error::invalid("recordType is missing or outside [A-Za-z][A-Za-z0-9_]{0,63}"));
        const QJsonObject filter = body->value("filter").toObject();
        const QString field = filter.value("field").toString();
        if (!isFieldName(field))
            return fail(c, Error::invalid("filter.field is missing or not a field name"));
        auto value = parseTypedValue(filter.value("value"), true);
        if (auto* e = std::get_if<Error>(&value))
            return fail(c, Error::invalid("filter.value: " + e->reason));
        int limit = kMaxPage;
        if (body->contains("limit")) {
            const QJsonValue l = body->value("limit");
            if (!l.isDouble() || l.toDouble() != std::trunc(l.toDouble()) || l.toDouble() < 1 || l.toDouble() > kMaxPage)
                return fail(c, Error::invalid(QStringLiteral("limit must be an integer from 1 to %1").arg(kMaxPage)));
            limit = l.toInt();
        }
        const QJsonValue cursor = body->value("cursor");
        if (!cursor.isUndefined() && !cursor.isNull() && !cursor.isString())
            return fail(c, Error::invalid("cursor must be a string or null"));
        auto page = m_state.query(type, field, std::get<QJsonObject>(value), limit, cursor.toString());
        if (auto* e = std::get_if<Error>(&page))
            return fail(c, *e);
        const auto& p = std::get<State::Page>(page);
        HttpAnswer a{200, {"{\"records\":["}, 0};
        for (size_t i = 0; i < p.records.size(); ++i) {
            if (i)
                a.body.push_back(",");
            a.body.push_back(p.records[i]->json);
        }
        a.body.push_back("],\"cursor\":" + (p.cursor.isEmpty() ? QByteArray("null") : jsonString(p.cursor)) + "}");
        c->respond(std::move(a));
    });
}

void Api::saveSubscription(const CallPtr& c) {
    withAccount(c, [this, c](const QString& who) {
        const auto body = jsonBody(c);
        if (!body)
            return;
        auto parsed = Subscription::fromJson(body->value("subscription"));
        if (auto* e = std::get_if<Error>(&parsed))
            return fail(c, *e);
        Subscription s = std::get<Subscription>(std::move(parsed));
        s.account = who;
        const QJsonObject answer{{"subscription", s.toJson()}};
        m_state.saveSubscription(std::move(s), [c, answer](std::optional<Error> e) {
            if (e)
                return fail(c, *e);
            reply(c, 200, answer);
        });
    });
}

void Api::listSubscriptions(const CallPtr& c) {
    withAccount(c, [this, c](const QString& who) {
        QJsonArray list;
        for (const SubscriptionPtr& s : m_state.subscriptionsOf(who))
            list.append(s->toJson());
        reply(c, 200, {{"subscriptions", list}});
    });
}

void Api::invite(const CallPtr& c) {
    const auto go = [this, c](QString sender) {
        const auto body = jsonBody(c);
        if (!body)
            return;
        // The mail code's checks use Qt's regular expressions and its relay a Qt socket: both
        // run on the Qt thread, off the loops.
        QMetaObject::invokeMethod(&m_mailer, [this, c, sender, body = *body] {
            auto parsed = parseInvite(body);
            if (auto* e = std::get_if<Error>(&parsed))
                return fail(c, *e);
            const InviteRequest invite = std::get<InviteRequest>(parsed);
            const State::MailLimits limits{m_settings.mailsPerSender, 3, 3, m_settings.mailsPerAddress,
                                           m_settings.mailsGlobal, kMailWindow};
            const State::MailKeys keys{sender, invite.to.toLower(), invite.code,
                                       QString::fromStdString(c->r.remote)};
            m_state.admitMail(keys, limits, [this, c, invite](std::variant<qint64, Error> id) {
                if (auto* e = std::get_if<Error>(&id))
                    return fail(c, *e);
                const qint64 mailId = std::get<qint64>(id);
                QMetaObject::invokeMethod(&m_mailer, [this, c, invite, mailId] {
                    m_mailer.deliver(invite, [this, c, mailId](std::optional<Error> e) {
                        if (e) {
                            m_state.forgetMail(mailId);
                            return fail(c, *e);
                        }
                        reply(c, 200, {{"sent", true}});
                    });
                }, Qt::QueuedConnection);
            });
        }, Qt::QueuedConnection);
    };
    // The token is optional here (the app sends none); when present it names the sender.
    if (c->r.authorization.empty())
        return go("address:" + QString::fromStdString(c->r.remote));
    withAccount(c, [go](const QString& who) { go("account:" + who); });
}

void Api::armFaults(const CallPtr& c) {
    const auto body = jsonBody(c);
    if (!body)
        return;
    const int count = body->value("count").toInt(-1);
    if (count < 0)
        return fail(c, Error::invalid("count must be a whole number, 0 or more"));
    std::optional<Error> error;
    int stall = 0;
    if (body->contains("code")) {
        const int code = body->value("code").toInt();
        const double after = body->value("retryAfter").toDouble(1.0);
        if ((code != 6 && code != 7 && code != 23) || !(after >= 0))
            return fail(c, Error::invalid("code must be 6, 7 or 23 and retryAfter a number of seconds"));
        error = Error{Code(code), code == 7 ? "rate limited (test fault)" : code == 6 ? "service unavailable (test fault)"
                                                                                  : "zone busy (test fault)",
                      after};
    } else if (count > 0) {
        stall = body->value("stallMs").toInt(-1);
        if (stall < 0)
            return fail(c, Error::invalid("give either code (with retryAfter) or stallMs"));
    }
    {
        std::lock_guard g(m_faultLock);
        m_faultCount = count;
        m_faultError = error;
        m_stallMs = stall;
    }
    reply(c, 200, {{"armed", count > 0}});
}

} // namespace vm::cloud
