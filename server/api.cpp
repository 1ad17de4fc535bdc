/*
 * Answers the HTTP API of the record cloud: accounts, records, subscriptions, invitations and,
 * when enabled, test faults. A request enters at handle(), which may apply an armed fault, and
 * dispatch() picks the endpoint by method and path. The endpoints get the caller's account through
 * withAccount(), check the body with jsonBody(), then work on State. The request and its responder
 * live in a shared Call that the callbacks capture, so they last until the answer is given, on
 * whichever thread that happens. A finished save also sends push frames to subscribers, while
 * invitations hop to the mailer's Qt thread.
 */
#include "api.h"

#include <QCryptographicHash>
#include <QMetaObject>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace vm::cloud {

namespace {

constexpr double kMailWindow = 3600;
// In seconds, as it is compared with differences of steadySeconds(): an address's count starts
// afresh after an hour.
constexpr double kNewAccountWindow = 3600;

// Monotonic, so a change of the wall clock neither shortens nor stretches a window. Only
// differences between two readings mean anything.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

Api::Api(const Settings& settings, State& state, PushHub& push, Mailer& mailer, asio::io_context& timers)
    : m_settings(settings), m_state(state), m_push(push), m_mailer(mailer), m_timers(timers) {}

// Maps a token to its account id, 64 hex digits. Nothing is looked up here: a well-formed token
// that was never seen also yields an id, and withAccount() decides whether it must be registered
// first.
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

// The scheme must match exactly, case included, with one space after it. A second space would
// become part of the token and fail its alphabet check. A header shorter than the prefix simply
// compares unequal.
std::optional<std::string> Api::accountOfHeader(std::string_view header) {
    constexpr std::string_view prefix = "Bearer ";
    if (header.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return accountOfToken(header.substr(prefix.size()));
}

void Api::admitAccount(const std::string& account, const std::string& remote, asio::any_io_executor loop,
                       Admitted done) {
    // Known accounts leave before the address is counted, so returning clients don't use up the
    // allowance for new ones. This path and the refusal below call done at once, on the caller's
    // thread.
    if (m_state.knowsAccount(account))
        return done(std::nullopt);
    if (const auto wait = refuseNewAccount(remote))
        return done(Error{Code::RateLimited, "too many new accounts from this address; try again later", *wait});
    m_state.touchAccount(account, [loop = std::move(loop), done = std::move(done)](std::optional<Error> e) mutable {
        // Without a loop to return to, done runs directly in the callback of touchAccount.
        if (!loop)
            return done(std::move(e));
        asio::post(loop, [e = std::move(e), done = std::move(done)]() mutable { done(std::move(e)); });
    });
}

void Api::handle(HttpRequest r, Respond respond) {
    auto c = std::make_shared<Call>(Call{std::move(r), std::move(respond)});
    // Requests under /v1/test/ bypass the faults, so a test can rearm or disarm them while some
    // are still pending. With a count of 2, the next two other requests are hit and the third is
    // served normally.
    if (m_settings.testFaults && c->r.target.rfind("/v1/test/", 0) != 0) {
        std::unique_lock g(m_faultLock);
        if (m_faultCount > 0) {
            --m_faultCount;
            if (m_faultError) {
                const Error e = *m_faultError;
                // The error is copied and the lock released first, so the answer is not sent while
                // other requests wait for m_faultLock.
                g.unlock();
                return fail(c, e);
            }
            auto timer = std::make_shared<asio::steady_timer>(m_timers, std::chrono::milliseconds(m_stallMs));
            g.unlock();
            // The handler captures the timer itself, which keeps it alive until the wait ends. The
            // request is then dispatched as usual: a stall delays it but does not fail it.
            timer->async_wait([this, c, timer](beast::error_code) { dispatch(c); });
            return;
        }
    }
    dispatch(c);
}

void Api::dispatch(const CallPtr& c) {
    const std::string& path = c->r.target;
    const std::string& method = c->r.method;
    // The whole target is compared, query string included, so "/v1/account?x=1" matches no route
    // and ends in the 404 below.
    const auto route = [&](const char* m, const char* p) { return path == p && method == m; };
    if (route("GET", "/v1/account"))
        return withAccount(c, [c](const std::string&) { reply(c, 200, "{\"status\":\"available\"}"); });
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
    // With test faults off this path is treated like any unknown one and gets 404, as it is not in
    // the list of known paths.
    if (m_settings.testFaults && route("POST", "/v1/test/faults"))
        return armFaults(c);
    static const std::string recordPrefix = "/v1/records/";
    const bool underRecords = path.rfind(recordPrefix, 0) == 0;
    // The slash test looks at the raw path and the decoding comes after it, so an encoded slash
    // reaches fetchOne() as part of the name and is refused by the name check there. "outbox%2D1"
    // is looked up as "outbox-1". Since the save and insert routes match only POST, a GET of
    // "/v1/records/save" asks for a record named "save".
    if (method == "GET" && underRecords && path.find('/', recordPrefix.size()) == std::string::npos &&
        path.find('?') == std::string::npos)
        return fetchOne(c, QUrl::fromPercentEncoding(QByteArray::fromStdString(path.substr(recordPrefix.size())))
                               .toStdString());

    static const std::unordered_set<std::string> known{"/v1/account", "/v1/records/save", "/v1/records/insert",
                                                       "/v1/records/fetch", "/v1/records/query", "/v1/subscriptions",
                                                       "/v1/invite"};
    // A known path with the wrong method gets 405, and so does anything under /v1/records/ that no
    // route took; the rest gets 404. DELETE on "/v1/records/x" is a 405.
    if (known.count(path) || underRecords)
        return fail(c, Error{Code::InvalidArguments, "method not allowed", 0, 405});
    fail(c, Error{Code::InvalidArguments, "no such endpoint", 0, 404});
}

void Api::reply(const CallPtr& c, int status, std::string body, double retryAfter) {
    HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.retryAfter = retryAfter;
    c->respond(std::move(a));
}

void Api::fail(const CallPtr& c, const Error& e) {
    c->respond(errorAnswer(e));
}

// Runs `then` with the account id, or answers with an error and never runs it. For a known account
// it runs before this returns; for a new one it runs later, from the registration's callback. So
// `then` must own what it uses, which is why the endpoints capture the Call by value.
template <typename Then>
void Api::withAccount(const CallPtr& c, Then then) {
    const auto account = accountOfHeader(c->r.authorization);
    if (!account)
        return fail(c, Error{Code::NotAuthenticated, c->r.authorization.empty()
                                                         ? "missing Authorization: Bearer <account token>"
                                                         : "malformed account token"});
    if (m_state.knowsAccount(*account))
        return then(*account);
    // The first request of a new token registers it, durably, before it is served (on its loop,
    // not on the writer thread that reports the registration).
    admitAccount(*account, c->r.remote, c->r.loop, [c, a = *account, then = std::move(then)](std::optional<Error> e) mutable {
        if (e)
            return fail(c, *e);
        then(a);
    });
}

// Counts new accounts per address in a window that opens with the first one. Returns nothing when
// the account may be created, having counted it, or else the seconds to wait. With a limit of 2,
// the third new account within the hour is refused.
std::optional<double> Api::refuseNewAccount(const std::string& address) {
    const double now = steadySeconds();
    std::lock_guard g(m_newAccountsLock);
    // Expired entries are swept only once the map is large, which spares the usual call a full
    // scan. The sweep comes before the reference below is taken, so it can't erase the entry in
    // use.
    if (m_newAccounts.size() > 100000)
        std::erase_if(m_newAccounts, [&](const auto& e) { return now - e.second.first >= kNewAccountWindow; });
    auto& [since, count] = m_newAccounts[address];
    // A count of 0 marks an entry that operator[] has just made, whose start time means nothing
    // yet.
    if (count == 0 || now - since >= kNewAccountWindow) {
        since = now;
        count = 0;
    }
    // Rounded up, so a client that waits this long finds the window over: one opened at 100 s and
    // asked at 3600.5 s has 99.5 s left and reports 100. The result is at least 1.
    if (count >= m_settings.accountsPerAddress)
        return std::max(1.0, std::ceil(since + kNewAccountWindow - now));
    ++count;
    return std::nullopt;
}

// Parses the body into an object. On false the error answer has already been sent, so the caller
// must just return; a second answer would go to the same request. The document is parsed with
// body->memory, so pointers into it hold only while the Body lives.
bool Api::jsonBody(const CallPtr& c, Body* body) {
    if (!isStrictJsonText(c->r.body)) {
        fail(c, Error::invalid("the body must be UTF-8 JSON without lone surrogates"));
        return false;
    }
    bool tooMany = false;
    auto doc = parseJson(c->r.body, &body->memory, &tooMany);
    // Tested before the general failure, so that too many values get 413 and their own message
    // rather than the one about a JSON object.
    if (tooMany) {
        fail(c, Error{Code::InvalidArguments,
                      QStringLiteral("the body holds more than %1 JSON values").arg(kMaxJsonValues), 0, 413});
        return false;
    }
    if (!doc || !doc->is_object()) {
        fail(c, Error::invalid("the body must be a JSON object"));
        return false;
    }
    body->doc.emplace(std::move(*doc));
    return true;
}

void Api::saveRecord(const CallPtr& c, bool createOnly) {
    withAccount(c, [this, c, createOnly](const std::string& who) {
        // A large body is checked and rendered off the loop, whose other connections go on.
        if (c->r.body.size() > kParseOnLoopBytes)
            return asio::post(m_parsers, [this, c, createOnly, who] { parseAndSave(c, createOnly, who); });
        parseAndSave(c, createOnly, who);
    });
}

// Runs on the request's loop for small bodies and on m_parsers for large ones, so it must not rely
// on being on the loop. The callback given to State::save brings the answer back there.
void Api::parseAndSave(const CallPtr& c, bool createOnly, const std::string& who) {
    Body body;
    if (!jsonBody(c, &body))
        return;
    // An unknown top-level member is refused rather than ignored, and its name is cut to 64
    // characters so a long key can't swell the message.
    if (const auto* extra = unknownMember(&*body.doc, {"record"}))
        return fail(c, Error::invalid(QStringLiteral("a save has no member \"%1\"").arg(qs(extra->key()).left(64))));
    auto parsed = parseRecord(member(&*body.doc, "record"));
    if (auto* e = std::get_if<Error>(&parsed))
        return fail(c, *e);
    // The document is dropped as soon as the Record is built; nothing below may use member() on
    // it.
    body.doc.reset();
    Record& r = std::get<Record>(parsed);
    // Has to be rendered before the call below, which moves the record away. It carries
    // publicCreatorId(who), not the account id itself.
    std::string head = renderRecordHead(r, publicCreatorId(who));
    // Runs on the request's loop once the save is durable: answers, then pushes.
    m_state.save(who, std::move(r), std::move(head), createOnly, c->r.loop,
                 [this, c](std::variant<State::Saved, Error> saved) {
        // A failed save ends here, so subscribers hear only of records that were stored.
        if (auto* e = std::get_if<Error>(&saved))
            return fail(c, *e);
        const State::Saved& s = std::get<State::Saved>(saved);
        HttpAnswer a;
        a.body = "{\"record\":";
        // The stored JSON becomes a piece of the answer between the text before and after it, so
        // the order of these calls is the order of the bytes sent.
        a.share(s.json);
        a.body.push_back('}');
        c->respond(std::move(a));
        notifySubscribers(s.record->record, s.created);
    });
}

// Sends one frame per matching subscription, so an account with two matching subscriptions gets
// two. The frame names the record but does not carry its fields; a client has to fetch them.
void Api::notifySubscribers(const Record& record, bool created) {
    for (const SubscriptionPtr& s : m_state.subscribersOf(record, created)) {
        // Ids, types and names are of checked characters and need no escaping.
        auto frame = std::make_shared<std::string>();
        // The fixed text is at most 123 characters, so 160 plus the three variable parts holds the
        // whole frame without growing.
        frame->reserve(160 + s->id.size() + record.type.size() + record.name.size());
        frame->append("{\"type\":\"push\",\"subscriptionId\":\"");
        frame->append(s->id);
        frame->append("\",\"recordType\":\"");
        frame->append(record.type);
        frame->append("\",\"recordName\":\"");
        frame->append(record.name);
        frame->append(created ? "\",\"event\":\"create\"" : "\",\"event\":\"update\"");
        frame->append(s->contentAvailable ? ",\"contentAvailable\":true" : ",\"contentAvailable\":false");
        frame->append(s->badge ? ",\"badge\":true}" : ",\"badge\":false}");
        m_push.push(s->account, std::move(frame));
    }
}

namespace {

const std::string& badNameError() {
    // Built on the first use and shared afterwards; the language makes that first initialization
    // thread-safe.
    static const std::string e =
        Error::invalid("a record name must match [A-Za-z0-9][A-Za-z0-9._-]{0,254}").json();
    return e;
}

// The error of a missing record; the name is of checked characters.
void appendUnknownRecord(std::string& out, std::string_view name) {
    // The JSON ends with the reason's closing quote and the object's brace, so size - 2 is the
    // spot just before them. For "outbox-7" the text ends in: no record named outbox-7"}. This
    // relies on the reason being the last member.
    const Error e = Error::unknown("no record named ");
    std::string text = e.json();
    text.insert(text.size() - 2, name); // inside the reason's closing quote
    out.append(text);
}

} // namespace

void Api::fetchOne(const CallPtr& c, const std::string& name) {
    withAccount(c, [this, c, name](const std::string&) {
        // Must come before the lookup: the error for a missing record inserts the name without
        // escaping it, which is right only for names that passed this check.
        if (!isRecordName(name))
            return reply(c, 400, "{\"error\":" + badNameError() + '}');
        const RecordPtr r = m_state.record(name);
        if (!r) {
            std::string body = "{\"error\":";
            appendUnknownRecord(body, name);
            body.push_back('}');
            return reply(c, Error::unknown({}).status(), std::move(body));
        }
        Error e;
        auto json = m_state.answerOf(r, &e);
        // With a single record there is nothing else to return, so damage fails the request;
        // fetchMany() and query() report it beside the good records instead.
        if (!json)
            return fail(c, e);
        HttpAnswer a;
        a.body = "{\"record\":";
        a.share(std::move(json));
        a.body.push_back('}');
        c->respond(std::move(a));
    });
}

// Answers with one result per name, in the order asked. A malformed name, a missing record or a
// damaged one becomes an error inside its own result; a bad list, an answer over the size limit or
// another read error fails the whole request.
void Api::fetchMany(const CallPtr& c) {
    withAccount(c, [this, c](const std::string&) {
        Body body;
        if (!jsonBody(c, &body))
            return;
        const json::value* names = member(&*body.doc, "recordNames");
        if (!names || !names->is_array() || names->get_array().empty() || names->get_array().size() > size_t(kMaxBatch))
            return fail(c, Error::invalid(QStringLiteral("recordNames must be an array of 1 to %1 names").arg(kMaxBatch)));
        const json::array& list = names->get_array();
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_string())
                return fail(c, Error::invalid("recordNames may hold only strings"));
            // Compares with the names before it, which have passed the string check by then. The
            // work is quadratic but bounded by kMaxBatch.
            for (size_t k = 0; k < i; ++k)
                if (list[k].get_string() == list[i].get_string())
                    return fail(c, Error::invalid("recordNames must name each record once"));
        }
        // Each answer is the record as rendered at its save; the pieces go out as they are.
        HttpAnswer a;
        a.body.reserve(64 + list.size() * 128);
        a.body.append("{\"results\":[");
        size_t total = 0;
        for (const json::value& n : list) {
            const std::string_view name = n.get_string();
            // The opening text is 12 characters long, so a longer body means a result was already
            // written and a comma is due.
            if (a.body.size() > 12)
                a.body.push_back(',');
            a.body.append("{\"recordName\":");
            // The name has not been checked yet and may hold quotes or control characters, so it
            // is escaped here.
            appendJsonString(a.body, name);
            a.body.push_back(',');
            if (!isRecordName(name)) {
                a.body.append("\"error\":");
                a.body.append(badNameError());
                a.body.push_back('}');
                continue;
            }
            RecordPtr r = m_state.record(std::string(name));
            if (!r) {
                a.body.append("\"error\":");
                appendUnknownRecord(a.body, name);
                a.body.push_back('}');
                continue;
            }
            // Counted before the record's JSON is asked for, so an answer that would be too large
            // is refused without reading this record. Names without a record add nothing.
            total += r->answerBytes();
            if (total > size_t(kMaxFetchAnswerBytes))
                return fail(c, Error::invalid("the answer would exceed 64 MiB; fetch fewer records at once"));
            Error e;
            auto json = m_state.answerOf(std::move(r), &e);
            // Only damage belongs to one record. Any other error says nothing about this record in
            // particular, so the whole request fails.
            if (!json && e.code != Code::RecordDamaged)
                return fail(c, e);
            if (!json) {
                a.body.append("\"error\":");
                a.body.append(e.json());
                a.body.push_back('}');
                continue;
            }
            a.body.append("\"record\":");
            a.share(std::move(json));
            a.body.push_back('}');
        }
        a.body.append("]}");
        c->respond(std::move(a));
    });
}

void Api::query(const CallPtr& c) {
    withAccount(c, [this, c](const std::string&) {
        Body body;
        if (!jsonBody(c, &body))
            return;
        // Missing and non-string members both become an empty string, which the type and field
        // checks below then refuse.
        const auto text = [](const json::value* v) {
            return v && v->is_string() ? std::string(v->get_string()) : std::string();
        };
        const std::string type = text(member(&*body.doc, "recordType"));
        if (!isRecordType(type))
            return fail(c, Error::invalid("recordType is missing or outside [A-Za-z][A-Za-z0-9_]{0,63}"));
        const json::value* filter = member(&*body.doc, "filter");
        const std::string field = text(member(filter, "field"));
        if (!isFieldName(field))
            return fail(c, Error::invalid("filter.field is missing or not a field name"));
        auto value = parseTypedValue(member(filter, "value"), true);
        if (auto* e = std::get_if<Error>(&value))
            return fail(c, Error::invalid("filter.value: " + e->reason));
        int limit = kMaxPage;
        if (const json::value* l = member(&*body.doc, "limit")) {
            // A non-number becomes 0 only to have a value; the next line refuses it, as it does
            // 2.5 and 0. The range is checked before the cast to int.
            const double d = l->is_number() ? l->to_number<double>() : 0;
            if (!l->is_number() || d != std::trunc(d) || d < 1 || d > kMaxPage)
                return fail(c, Error::invalid(QStringLiteral("limit must be an integer from 1 to %1").arg(kMaxPage)));
            limit = int(d);
        }
        // Null is allowed because a page without a successor returns it. Through text(), null and
        // a missing cursor both become the empty string.
        const json::value* cursor = member(&*body.doc, "cursor");
        if (cursor && !cursor->is_null() && !cursor->is_string())
            return fail(c, Error::invalid("cursor must be a string or null"));
        auto page = m_state.query(type, field, std::get<TypedValue>(value), limit, text(cursor));
        if (auto* e = std::get_if<Error>(&page))
            return fail(c, *e);
        auto& p = std::get<State::Page>(page);
        // A page of large records ends early rather than pass the answer limit.
        size_t total = 0;
        for (size_t i = 0; i < p.records.size(); ++i) {
            total += p.records[i]->answerBytes();
            // The first record stays even if it alone passes the limit; otherwise the page would
            // be empty and the client could not move on. With a limit of 64 MiB and records of 40,
            // 20 and 10, the total is 70 at the third, so two are sent.
            if (i > 0 && total > size_t(kMaxFetchAnswerBytes)) {
                p.records.resize(i);
                // The page's own cursor lies after the records just cut off, which would then be
                // skipped. It must be derived now, as the loop below moves the record pointers
                // out.
                p.cursor = State::cursorAfter(*p.records.back());
                break;
            }
        }
        HttpAnswer a;
        a.body = "{\"records\":[";
        // A damaged record is left out of the page and named with its error after it.
        std::string errors;
        // An index would not do for the commas: if the first record is damaged, the second is the
        // first one written.
        bool first = true;
        for (RecordPtr& r : p.records) {
            // Copied because the pointer is moved away below, while a damaged record still has to
            // be named.
            const std::string name = r->record.name;
            Error e;
            auto json = m_state.answerOf(std::move(r), &e);
            if (!json && e.code != Code::RecordDamaged)
                return fail(c, e);
            if (!json) {
                // The first error opens the array and the end of the page closes it, so the errors
                // member is absent when nothing was damaged.
                errors.append(errors.empty() ? "[{\"recordName\":" : ",{\"recordName\":");
                appendJsonString(errors, name);
                errors.append(",\"error\":");
                errors.append(e.json());
                errors.push_back('}');
                continue;
            }
            if (!first)
                a.body.push_back(',');
            first = false;
            a.share(std::move(json));
        }
        a.body.append("],\"cursor\":");
        a.body.append(p.cursor.empty() ? std::string("null") : jsonString(p.cursor));
        if (!errors.empty()) {
            a.body.append(",\"errors\":");
            a.body.append(errors);
            a.body.push_back(']');
        }
        a.body.push_back('}');
        c->respond(std::move(a));
    });
}

void Api::saveSubscription(const CallPtr& c) {
    withAccount(c, [this, c](const std::string& who) {
        Body body;
        if (!jsonBody(c, &body))
            return;
        auto parsed = Subscription::fromJson(member(&*body.doc, "subscription"));
        if (auto* e = std::get_if<Error>(&parsed))
            return fail(c, *e);
        Subscription s = std::get<Subscription>(std::move(parsed));
        // The owner comes from the token, so a client can't subscribe on behalf of another account
        // through the body.
        s.account = who;
        // Rendered before the subscription is moved into State, and sent only once the save has
        // reported success.
        std::string answer = "{\"subscription\":" + s.json() + '}';
        m_state.saveSubscription(std::move(s), [c, answer = std::move(answer)](std::optional<Error> e) {
            if (e)
                return fail(c, *e);
            reply(c, 200, answer);
        });
    });
}

void Api::listSubscriptions(const CallPtr& c) {
    withAccount(c, [this, c](const std::string& who) {
        std::string body = "{\"subscriptions\":[";
        bool first = true;
        for (const SubscriptionPtr& s : m_state.subscriptionsOf(who)) {
            if (!first)
                body.push_back(',');
            first = false;
            body.append(s->json());
        }
        body.append("]}");
        reply(c, 200, std::move(body));
    });
}

void Api::invite(const CallPtr& c) {
    // The steps of an invitation: parse on the mailer's thread, admit against the limits, deliver
    // on the mailer's thread, then answer. Each step either fails the call or starts the next, so
    // there is one answer.
    const auto go = [this, c](QString sender) {
        Body checked;
        if (!jsonBody(c, &checked))
            return;
        // The mail code's checks use Qt's regular expressions and its relay a Qt socket: both
        // run on the Qt thread, off the loops. The document goes along out of the call's buffer.
        QMetaObject::invokeMethod(&m_mailer, [this, c, sender, body = json::value(*checked.doc, json::storage_ptr())] {
            auto parsed = parseInvite(&body);
            if (auto* e = std::get_if<Error>(&parsed))
                return fail(c, *e);
            const InviteRequest invite = std::get<InviteRequest>(parsed);
            const State::MailLimits limits{m_settings.mailsPerSender, 3, 3, m_settings.mailsPerAddress,
                                           m_settings.mailsGlobal, kMailWindow};
            // The recipient is lower-cased for the key only, so spellings that differ in case
            // count as one; the mail goes to the address as written.
            const State::MailKeys keys{sender, invite.to.toLower(), invite.code,
                                       QString::fromStdString(c->r.remote)};
            m_state.admitMail(keys, limits, [this, c, invite](std::variant<qint64, Error> id) {
                if (auto* e = std::get_if<Error>(&id))
                    return fail(c, *e);
                const qint64 mailId = std::get<qint64>(id);
                // Queued to the mailer's thread again, since the callback of admitMail need not
                // run there.
                QMetaObject::invokeMethod(&m_mailer, [this, c, invite, mailId] {
                    m_mailer.deliver(invite, [this, c, mailId](std::optional<Error> e) {
                        if (e) {
                            // The mail was admitted before it was sent, so a failed delivery hands
                            // its id back to State.
                            m_state.forgetMail(mailId);
                            return fail(c, *e);
                        }
                        reply(c, 200, "{\"sent\":true}");
                    });
                }, Qt::QueuedConnection);
            });
        }, Qt::QueuedConnection);
    };
    // The token is optional here (the app sends none); when present it names the sender.
    if (c->r.authorization.empty())
        return go("address:" + QString::fromStdString(c->r.remote));
    // A token that is present must be valid: a malformed one fails the request instead of falling
    // back to the address. The two prefixes keep address and account keys apart.
    withAccount(c, [go](const std::string& who) { go("account:" + qs(who)); });
}

namespace {

// A whole number that fits an int, else `fallback`.
int intMember(const json::value* body, std::string_view key, int fallback) {
    const json::value* v = member(body, key);
    if (!v || !v->is_number())
        return fallback;
    // Read as a double, so 2.0 counts as 2, while 2.5 and 3e9 give the fallback. The range is
    // checked before the cast, which would be undefined for a value outside int.
    const double d = v->to_number<double>();
    return d == std::trunc(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max() ? int(d)
                                                                                                           : fallback;
}

double doubleMember(const json::value* body, std::string_view key, double fallback) {
    const json::value* v = member(body, key);
    return v && v->is_number() ? v->to_number<double>() : fallback;
}

} // namespace

// Replaces whatever was armed before. With a code the next `count` requests fail with it; without
// one they are delayed by stallMs. A count of 0 disarms and needs neither member.
void Api::armFaults(const CallPtr& c) {
    Body checked;
    if (!jsonBody(c, &checked))
        return;
    const json::value* body = &*checked.doc;
    // The fallback of -1 lets one test refuse a missing, fractional or negative count alike.
    const int count = intMember(body, "count", -1);
    if (count < 0)
        return fail(c, Error::invalid("count must be a whole number, 0 or more"));
    std::optional<Error> error;
    int stall = 0;
    if (member(body, "code")) {
        const int code = intMember(body, "code", 0);
        const double after = doubleMember(body, "retryAfter", 1.0);
        // Written as a negated comparison so that a NaN would be refused as well.
        if ((code != 6 && code != 7 && code != 23) || !(after >= 0))
            return fail(c, Error::invalid("code must be 6, 7 or 23 and retryAfter a number of seconds"));
        error = Error{Code(code), code == 7 ? "rate limited (test fault)" : code == 6 ? "service unavailable (test fault)"
                                                                                  : "zone busy (test fault)",
                      after};
    } else if (count > 0) {
        stall = intMember(body, "stallMs", -1);
        if (stall < 0)
            return fail(c, Error::invalid("give either code (with retryAfter) or stallMs"));
    }
    {
        // The three fields change under one lock, so handle() can't pair the new count with the
        // old error or stall.
        std::lock_guard g(m_faultLock);
        m_faultCount = count;
        m_faultError = error;
        m_stallMs = stall;
    }
    reply(c, 200, count > 0 ? "{\"armed\":true}" : "{\"armed\":false}");
}

} // namespace vm::cloud
