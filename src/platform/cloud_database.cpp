/*
 * Talks to a record database over HTTP with JSON bodies, as coroutines. A public request builds
 * its JSON, hands it to send(), and turns the returned object back into records, subscriptions or
 * a status. send() adds the token, waits under an idle timeout, and throws a CloudError for a
 * timeout, a missing HTTP status or a status outside 2xx. The conversion helpers throw as well, so
 * a task can fail before anything is sent, on an unreadable asset file, or after a successful
 * answer that is malformed.
 */
#include "platform/cloud_database.h"

#include "platform/http_connections.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cmath>

namespace vm {

CloudError::CloudError(int code, QString description, std::optional<double> retryAfter)
    : Error(QString::fromLatin1(domainName), code, std::move(description)), retryAfter_(retryAfter) {}

// --- JSON forms ------------------------------------------------------------------------------
namespace {

// Reported under the same code as a bad argument; only the description tells that the answer was
// at fault.
CloudError malformed(const QString& what) {
    return CloudError(CloudError::invalidArguments, QStringLiteral("malformed answer: ") + what);
}

// Each value becomes an object with a "type" tag and a "value", so that valueFromJson() can tell a
// date from a double, or bytes from a string, which look alike in plain JSON.
QJsonObject valueToJson(const CloudValue& value) {
    QJsonObject json;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>) {
                json[u"type"] = QStringLiteral("string");
                json[u"value"] = v;
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                json[u"type"] = QStringLiteral("bytes");
                json[u"value"] = QString::fromLatin1(v.toBase64());
            } else if constexpr (std::is_same_v<T, qint64>) {
                json[u"type"] = QStringLiteral("int64");
                json[u"value"] = v;
            } else if constexpr (std::is_same_v<T, double>) {
                json[u"type"] = QStringLiteral("double");
                json[u"value"] = v;
            } else if constexpr (std::is_same_v<T, Date>) {
                json[u"type"] = QStringLiteral("date");
                json[u"value"] = v.seconds;
            } else {
                // Whatever is none of the types above is taken as an asset. Data held in memory
                // wins over the file, which is read whole, in this call, only when there is none.
                QByteArray bytes;
                if (v.data) {
                    bytes = *v.data;
                } else {
                    QFile file(v.file);
                    if (!file.open(QIODevice::ReadOnly))
                        throw FileError(file.error(), QStringLiteral("cannot read the asset %1: %2")
                                                          .arg(v.file, file.errorString()));
                    bytes = file.readAll();
                }
                json[u"type"] = QStringLiteral("asset");
                json[u"value"] = QString::fromLatin1(bytes.toBase64());
            }
        },
        value);
    return json;
}

// Decodes strictly: one character outside the alphabet gives nullopt instead of being skipped, so
// damaged bytes are not taken for good ones. An empty string is valid and gives empty bytes.
std::optional<QByteArray> base64(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// Fields of a type this client does not know are left out rather than failing the record.
std::optional<CloudValue> valueFromJson(const QJsonObject& json) {
    const QString type = json[u"type"].toString();
    const QJsonValue value = json[u"value"];
    if (type == u"string" && value.isString())
        return value.toString();
    if (type == u"bytes") {
        if (auto b = base64(value))
            return *b;
        throw malformed(QStringLiteral("bytes"));
    }
    if (type == u"asset") {
        // A received asset has its bytes in memory and an empty file path.
        if (auto b = base64(value))
            return CloudAsset{{}, *b};
        throw malformed(QStringLiteral("asset"));
    }
    // isDouble() holds for every JSON number, whole ones included. toInteger() keeps a large int64
    // exact, where going through a double would round beyond 2^53.
    if (type == u"int64" && value.isDouble())
        return value.toInteger();
    if (type == u"double" && value.isDouble())
        return value.toDouble();
    if (type == u"date" && value.isDouble())
        return Date{value.toDouble()};
    // A known type gets here only when its value has the wrong JSON kind, such as "int64" with a
    // string. That is an error, unlike an unknown type, which goes on to nullopt.
    if (type == u"string" || type == u"int64" || type == u"double" || type == u"date")
        throw malformed(type);
    return std::nullopt;
}

// Works on an empty object too: the code is then invalidArguments, the reason is empty and there
// is no retry delay. fetchMany() relies on this for entries that carry neither a record nor an
// error.
CloudError errorFromJson(const QJsonObject& error) {
    std::optional<double> retryAfter;
    if (error[u"retryAfter"].isDouble())
        retryAfter = error[u"retryAfter"].toDouble();
    const int code = error[u"code"].isDouble() ? error[u"code"].toInt() : CloudError::invalidArguments;
    return CloudError(code, error[u"reason"].toString(), retryAfter);
}

QJsonObject subscriptionToJson(const CloudSubscription& s) {
    QJsonArray firesOn;
    if (s.firesOnCreate)
        firesOn.append(QStringLiteral("create"));
    if (s.firesOnUpdate)
        firesOn.append(QStringLiteral("update"));
    return QJsonObject{
        {QStringLiteral("subscriptionId"), s.id},
        {QStringLiteral("recordType"), s.recordType},
        {QStringLiteral("filter"), QJsonObject{{QStringLiteral("field"), s.field}, {QStringLiteral("value"), valueToJson(s.value)}}},
        {QStringLiteral("firesOn"), firesOn},
        {QStringLiteral("contentAvailable"), s.contentAvailable},
        {QStringLiteral("badge"), s.badge},
    };
}

// Reads leniently: absent names become empty strings, an absent "contentAvailable" counts as true
// and an absent "badge" as false. Only a filter value of a known type with bad content throws.
CloudSubscription subscriptionFromJson(const QJsonObject& json) {
    CloudSubscription s;
    s.id = json[u"subscriptionId"].toString();
    s.recordType = json[u"recordType"].toString();
    const QJsonObject filter = json[u"filter"].toObject();
    s.field = filter[u"field"].toString();
    // A filter value of an unknown type leaves s.value as it was constructed.
    if (auto v = valueFromJson(filter[u"value"].toObject()))
        s.value = *v;
    const QJsonArray firesOn = json[u"firesOn"].toArray();
    s.firesOnCreate = firesOn.contains(QStringLiteral("create"));
    s.firesOnUpdate = firesOn.contains(QStringLiteral("update"));
    s.contentAvailable = json[u"contentAvailable"].toBool(true);
    s.badge = json[u"badge"].toBool(false);
    return s;
}

// Answers that are not JSON objects (a proxy's page, a cut connection) still get a code.
int codeForStatus(int status) {
    switch (status) {
    case 401: return CloudError::notAuthenticated;
    case 403: return CloudError::permissionFailure;
    case 404: return CloudError::unknownItem;
    case 409: return CloudError::serverRecordChanged;
    case 429: return CloudError::requestRateLimited;
    // So 503 gives serviceUnavailable, while 302 or 418 gives invalidArguments.
    default: return status >= 500 ? CloudError::serviceUnavailable : CloudError::invalidArguments;
    }
}

// deleteLater() keeps the reply alive until control is back in the event loop, so it can be
// released from code that one of its own signals is running.
struct LaterDeleter {
    void operator()(QObject* o) const { o->deleteLater(); }
};

// The longest wait for more of one request: counted from the request going out and again from
// whenever data moves either way, so a large answer that keeps arriving is never cut off. One
// timer serves the whole request: data moving only notes the time, and the timer, when it rings
// early, waits again for what is left. Cancels its timer and drops its connections however the
// request ends (also when the task is destroyed mid-way, before the reply itself is deleted).
class IdleTimeout {
public:
    // `received` counts the bytes of answers as they arrive.
    IdleTimeout(Clock& clock, double seconds, QNetworkReply* reply, quint64& received)
        : clock_(clock), seconds_(seconds), reply_(reply) {
        // (Progress signals are throttled; readyRead comes with every arrival. The answer stays
        // unread until the end, so what is available grows with each.)
        progress_[0] = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, &received] {
            // bytesAvailable() is a running total here, so only the growth is added: 1000 and then
            // 1500 available count as 1000 and 500.
            const qint64 available = reply_ ? reply_->bytesAvailable() : 0;
            if (available > downloaded_) {
                received += quint64(available - downloaded_);
                downloaded_ = available;
            }
            moved();
        });
        progress_[1] = QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this] { moved(); });
        // The start counts as movement. Without it lastMoved_ would be 0 and a request that never
        // moves any data would be measured from the clock's origin.
        moved();
        wait(seconds_);
    }
    // The timer's callback holds `this` and the readyRead handler also holds the caller's byte
    // counter, so neither may outlive this object.
    ~IdleTimeout() {
        clock_.cancel(id_);
        for (const auto& c : progress_)
            QObject::disconnect(c);
    }
    IdleTimeout(const IdleTimeout&) = delete;
    IdleTimeout& operator=(const IdleTimeout&) = delete;

    bool timedOut() const { return timedOut_; }

private:
    // Uses the same kind of time as the timer in wait(); the two are subtracted from each other
    // there, and different kinds drift apart when the machine sleeps.
    void moved() { lastMoved_ = clock_.uptime(Clock::Kind::Continuous); }

    void wait(double seconds) {
        id_ = clock_.schedule(seconds, Clock::Kind::Continuous, [this] {
            id_ = 0;
            // With a 30 s limit and data last moving at 20 s, the timer rings at 30 s, finds 20 +
            // 30 - 30 = 20 s left and waits until 50 s.
            const double left = lastMoved_ + seconds_ - clock_.uptime(Clock::Kind::Continuous);
            if (left > 0) {
                wait(left);
                return;
            }
            // Set before abort(), which makes the reply emit finished(): code woken by that signal
            // must already find the flag. Nothing after abort() touches this object.
            timedOut_ = true;
            if (reply_ && !reply_->isFinished())
                reply_->abort();
        });
    }

    Clock& clock_;
    double seconds_;
    QPointer<QNetworkReply> reply_;
    Clock::TimerId id_ = 0;
    double lastMoved_ = 0;
    bool timedOut_ = false;
    qint64 downloaded_ = 0;
    QMetaObject::Connection progress_[2];
};

} // namespace

// Sends only the type, the name and the fields. The created and modified times and the creator are
// read from answers but not written back.
QJsonObject recordToJson(const CloudRecord& record) {
    QJsonObject fields;
    for (const auto& [key, value] : record.fields)
        fields[key] = valueToJson(value);
    return QJsonObject{{QStringLiteral("recordType"), record.recordType},
                       {QStringLiteral("recordName"), record.recordName},
                       {QStringLiteral("fields"), fields}};
}

CloudRecord recordFromJson(const QJsonObject& json) {
    CloudRecord record;
    // The name and the fields object are required, so an answer without a "record" object, which
    // reads as an empty one, throws here. An absent record type is accepted as an empty string.
    if (!json[u"recordName"].isString() || !json[u"fields"].isObject())
        throw malformed(QStringLiteral("record"));
    record.recordType = json[u"recordType"].toString();
    record.recordName = json[u"recordName"].toString();
    const QJsonObject fields = json[u"fields"].toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (auto v = valueFromJson(it.value().toObject()))
            record.fields.emplace(it.key(), std::move(*v));
    }
    if (json[u"created"].isDouble())
        record.created = Date{json[u"created"].toDouble()};
    if (json[u"modified"].isDouble())
        record.modified = Date{json[u"modified"].toDouble()};
    if (json[u"creator"].isString())
        record.creator = json[u"creator"].toString();
    return record;
}

// The URL-safe alphabet without padding: the bytes FB FF, "+/8=" in ordinary base64, become "-_8",
// which needs no escaping in a path.
QString CloudDatabase::tokenText(const QByteArray& token) {
    return QString::fromLatin1(token.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// --- requests --------------------------------------------------------------------------------

CloudDatabase::CloudDatabase(Options options)
    : options_(std::move(options)), network_(std::make_unique<HttpConnections>()) {}

CloudDatabase::~CloudDatabase() = default;

quint64 CloudDatabase::connectionsOpened() const { return network_->connectionsOpened(); }

// The arguments are taken by value because the coroutine keeps its parameters across the wait,
// when a caller's temporaries may be gone.
Task<QJsonObject> CloudDatabase::send(QByteArray method, QString path, QByteArray body,
                                      double timeout) {
    // (A proxy from the environment never sees loopback traffic, nor the token: HttpConnections.)
    QUrl url = baseUrl();
    // Trailing slashes go because every path passed in starts with one: a base path "/api/" and
    // "/v1/account" join as "/api/v1/account".
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    // TolerantMode accepts the path as already percent-encoded. fetch() passes names that way, and
    // DecodedMode would encode their percent signs a second time.
    url.setPath(base + path, QUrl::TolerantMode);

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + options_.token.toUtf8());
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    // Counted before the outcome is known, so requests that fail or time out are included.
    ++requestsSent_;
    // Redirects are not followed: a 3xx is a failure like any other status outside 2xx.
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(network_->send(request, method, body));
    // Declared after the reply and therefore destroyed before it, on a throw as well as on return.
    const IdleTimeout idle(*options_.clock, timeout, reply.get(), bytesReceived_);
    co_await finished(reply.get(), *options_.clock);

    // Must come before the status check: a request aborted in the middle of its body may already
    // have status 200, and its partial body would be taken for the answer.
    if (idle.timedOut())
        throw CloudError(CloudError::networkFailure, QStringLiteral("The request timed out."));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer came at all, for example because the connection was
    // refused.
    if (!status.isValid())
        throw CloudError(CloudError::networkFailure, reply->errorString());

    const QByteArray answer = reply->readAll();
    // A body that is not a JSON object reads as an empty object. With a 2xx status that is no
    // error here: save() then throws on the missing record, while subscriptions() returns an empty
    // list.
    const QJsonObject json = QJsonDocument::fromJson(answer).object();
    const int code = status.toInt();
    if (code < 200 || code >= 300) {
        // The server's own error object goes before the status, since it alone can carry a reason
        // and a retry delay.
        if (json[u"error"].isObject())
            throw errorFromJson(json[u"error"].toObject());
        throw CloudError(codeForStatus(code), QStringLiteral("HTTP status %1").arg(code));
    }
    co_return json;
}

namespace {
QByteArray compact(const QJsonObject& json) { return QJsonDocument(json).toJson(QJsonDocument::Compact); }
} // namespace

// The result is built from the record in the answer, not from the argument, so it can hold the
// times and the creator that the request leaves out.
Task<CloudRecord> CloudDatabase::save(CloudRecord record, double timeout) {
    const QByteArray body = compact(QJsonObject{{QStringLiteral("record"), recordToJson(record)}});
    co_return recordFromJson((co_await send("POST", QStringLiteral("/v1/records/save"), body, timeout))
                                 [u"record"].toObject());
}

Task<CloudRecord> CloudDatabase::insert(CloudRecord record, double timeout) {
    const QByteArray body = compact(QJsonObject{{QStringLiteral("record"), recordToJson(record)}});
    co_return recordFromJson((co_await send("POST", QStringLiteral("/v1/records/insert"), body, timeout))
                                 [u"record"].toObject());
}

Task<CloudRecord> CloudDatabase::fetch(QString recordName, double timeout) {
    // Encoding turns a slash in the name into %2F: "a/b" stays one path segment instead of
    // becoming two.
    const QString path = QStringLiteral("/v1/records/") + QString::fromLatin1(QUrl::toPercentEncoding(recordName));
    co_return recordFromJson((co_await send("GET", path, {}, timeout))[u"record"].toObject());
}

// A failure reported for one name is stored as that name's result and does not fail the others; a
// malformed record or a failed request still throws for the whole batch. Names the answer does not
// mention are absent from the results, and of repeated ones the last wins.
Task<CloudFetchResults> CloudDatabase::fetchMany(QStringList recordNames, double timeout) {
    const QByteArray body =
        compact(QJsonObject{{QStringLiteral("recordNames"), QJsonArray::fromStringList(recordNames)}});
    const QJsonObject answer = co_await send("POST", QStringLiteral("/v1/records/fetch"), body, timeout);
    CloudFetchResults results;
    for (const QJsonValue& entry : answer[u"results"].toArray()) {
        const QJsonObject e = entry.toObject();
        const QString name = e[u"recordName"].toString();
        if (e[u"record"].isObject())
            results.insert_or_assign(name, recordFromJson(e[u"record"].toObject()));
        else
            results.insert_or_assign(name, errorFromJson(e[u"error"].toObject()));
    }
    co_return results;
}

// Fetches one page per call. To go on, the caller passes the returned page's cursor with the same
// type and filter.
Task<CloudQueryPage> CloudDatabase::query(QString recordType, QString field, CloudValue value,
                                          std::optional<QString> cursor, int limit) {
    QJsonObject request{
        {QStringLiteral("recordType"), recordType},
        {QStringLiteral("filter"), QJsonObject{{QStringLiteral("field"), field}, {QStringLiteral("value"), valueToJson(value)}}},
        {QStringLiteral("limit"), limit},
    };
    if (cursor)
        request[u"cursor"] = *cursor;
    const QJsonObject answer =
        co_await send("POST", QStringLiteral("/v1/records/query"), compact(request), defaultTimeout);
    CloudQueryPage page;
    // One malformed record throws and discards the whole page.
    for (const QJsonValue& r : answer[u"records"].toArray())
        page.records.push_back(recordFromJson(r.toObject()));
    if (answer[u"cursor"].isString())
        page.cursor = answer[u"cursor"].toString();
    co_return page;
}

Task<CloudSubscription> CloudDatabase::saveSubscription(CloudSubscription subscription) {
    const QByteArray body = compact(QJsonObject{{QStringLiteral("subscription"), subscriptionToJson(subscription)}});
    const QJsonObject answer =
        co_await send("POST", QStringLiteral("/v1/subscriptions"), body, defaultTimeout);
    // Returns the subscription as the answer describes it, with the defaults of
    // subscriptionFromJson() where the answer is silent.
    co_return subscriptionFromJson(answer[u"subscription"].toObject());
}

Task<std::vector<CloudSubscription>> CloudDatabase::subscriptions() {
    const QJsonObject answer =
        co_await send("GET", QStringLiteral("/v1/subscriptions"), {}, defaultTimeout);
    std::vector<CloudSubscription> list;
    for (const QJsonValue& s : answer[u"subscriptions"].toArray())
        list.push_back(subscriptionFromJson(s.toObject()));
    co_return list;
}

Task<QString> CloudDatabase::accountStatus() {
    const QJsonObject answer = co_await send("GET", QStringLiteral("/v1/account"), {}, defaultTimeout);
    // A missing or non-string status gives an empty string, not an error.
    co_return answer[u"status"].toString();
}

} // namespace vm
