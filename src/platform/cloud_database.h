#pragma once

// Client of velmarin-cloud's record database (docs/cloud-protocol.md): overwrite and
// create-only saves, reads by name (one or a batch), equality queries with paging,
// subscriptions and the account status. It keeps the service's semantics and numeric error codes
// and adds none of its own policy (no retry): the mailbox decides what to retry.
//
// The account token goes only into the Authorization header; it is never logged and never part
// of a URL or of an error text. Every request has a timeout measured on the injected Clock
// (60 s unless the caller asks for less): the longest wait for more data of that request, so no
// request can hang, yet a large answer that keeps arriving is not cut off.

#include "platform/clock.h"
#include "platform/date.h"
#include "platform/error.h"
#include "platform/task.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QJsonObject;

namespace vm {

class HttpConnections;

// A failure of a cloud request, with the database's numeric code. Codes 6, 7 and 23 carry the
// delay after which the service asks to be tried again.
class CloudError : public Error {
public:
    enum Code {
        networkFailure = 4,
        serviceUnavailable = 6,
        requestRateLimited = 7,
        notAuthenticated = 9,
        permissionFailure = 10,
        unknownItem = 11,
        invalidArguments = 12,
        serverRecordChanged = 14,
        operationCancelled = 20,
        zoneBusy = 23,
        quotaExceeded = 25,
    };
    static constexpr const char* domainName = "VelmarinCloud";

    CloudError(int code, QString description, std::optional<double> retryAfter = std::nullopt);
    std::optional<double> retryAfter() const { return retryAfter_; }

private:
    std::optional<double> retryAfter_;
};

// An asset field. To upload, name a local file: it is read when the record is sent. A
// downloaded asset carries its bytes.
struct CloudAsset {
    QString file;
    std::optional<QByteArray> data;
};

// A typed field value: string, bytes, int64, double, date or asset.
using CloudValue = std::variant<QString, QByteArray, qint64, double, Date, CloudAsset>;

struct CloudRecord {
    CloudRecord() = default;
    CloudRecord(QString type, QString name, std::map<QString, CloudValue> fields = {})
        : recordType(std::move(type)), recordName(std::move(name)), fields(std::move(fields)) {}

    QString recordType;
    QString recordName;
    std::map<QString, CloudValue> fields;
    // Set by the service in answers; ignored when saving.
    std::optional<Date> created;
    std::optional<Date> modified;
    // An opaque id of the account that created the record, when the service reports it.
    std::optional<QString> creator;

    // The field as T, or null when it is absent or of another type.
    template <class T>
    const T* get(const QString& key) const {
        auto it = fields.find(key);
        return it == fields.end() ? nullptr : std::get_if<T>(&it->second);
    }
};

// One entry of a batch read: the record, or that record's own failure.
using CloudFetchResult = std::variant<CloudRecord, CloudError>;
using CloudFetchResults = std::map<QString, CloudFetchResult>;

struct CloudQueryPage {
    std::vector<CloudRecord> records;
    std::optional<QString> cursor; // more pages may follow
};

// A query subscription: pushes when a record of recordType whose `field` equals `value` is
// created or updated.
struct CloudSubscription {
    QString id;
    QString recordType;
    QString field;
    CloudValue value;
    bool firesOnCreate = true;
    bool firesOnUpdate = true;
    bool contentAvailable = true;
    bool badge = false;
};

class CloudDatabase {
public:
    static constexpr double defaultTimeout = 60;
    static constexpr int maxQueryLimit = 100;

    struct Options {
        QUrl baseUrl;   // the service's http(s) address
        QString token;  // the install's account token
        Clock* clock = &Clock::system();
        // When set, the address is read from here for every request instead of baseUrl (the
        // app's address may change while it runs: cloudURL() of its settings).
        std::function<QUrl()> baseUrlSource = {};
    };

    // The account token's bytes as the service takes them (Options::token): unpadded base64url.
    static QString tokenText(const QByteArray& token);

    explicit CloudDatabase(Options options);
    ~CloudDatabase();
    CloudDatabase(const CloudDatabase&) = delete;
    CloudDatabase& operator=(const CloudDatabase&) = delete;

    // Overwrite save (creates when absent; the fields sent replace the stored ones).
    Task<CloudRecord> save(CloudRecord record, double timeout = defaultTimeout);
    // Create-only save; a taken name fails with serverRecordChanged (14).
    Task<CloudRecord> insert(CloudRecord record, double timeout = defaultTimeout);
    // One record; a missing one fails with unknownItem (11).
    Task<CloudRecord> fetch(QString recordName, double timeout = defaultTimeout);
    // Several records in one request, each with its own result.
    Task<CloudFetchResults> fetchMany(QStringList recordNames, double timeout = defaultTimeout);
    // One page of the records of recordType whose field equals value, earliest created first.
    Task<CloudQueryPage> query(QString recordType, QString field, CloudValue value,
                               std::optional<QString> cursor, int limit = maxQueryLimit);
    Task<CloudSubscription> saveSubscription(CloudSubscription subscription);
    // This account's subscriptions in the order they were first saved.
    Task<std::vector<CloudSubscription>> subscriptions();
    // "available" when the token is accepted.
    Task<QString> accountStatus();

    Clock& clock() const { return *options_.clock; }
    // How many HTTP requests this client has sent (for tests and benchmarks).
    quint64 requestsSent() const { return requestsSent_; }
    // How many connections to the service it opened (likewise).
    quint64 connectionsOpened() const;
    // How many bytes of answer bodies have arrived so far (likewise).
    quint64 bytesReceived() const { return bytesReceived_; }
    // The address the next request goes to.
    QUrl baseUrl() const { return options_.baseUrlSource ? options_.baseUrlSource() : options_.baseUrl; }
    const QString& token() const { return options_.token; }

private:
    // Sends one request and returns the answer's JSON object; failures become CloudError.
    Task<QJsonObject> send(QByteArray method, QString path, QByteArray body, double timeout);

    Options options_;
    std::unique_ptr<HttpConnections> network_;
    quint64 requestsSent_ = 0;
    quint64 bytesReceived_ = 0;
};

// JSON forms of the protocol, shared with tests that talk to the service directly.
QJsonObject recordToJson(const CloudRecord& record); // throws FileError for an unreadable asset
CloudRecord recordFromJson(const QJsonObject& json); // throws CloudError(12) for a malformed one

} // namespace vm
