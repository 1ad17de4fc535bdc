#pragma once

#include "errors.h"
#include "values.h"

#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <variant>

namespace vm::cloud {

struct Subscription {
    QString account; // never sent to clients
    QString id;
    QString recordType;
    QString field;
    QJsonObject value; // typed value {"type", "value"}
    bool onCreate = true;
    bool onUpdate = true;
    bool contentAvailable = true;
    bool badge = false;

    QJsonObject toJson() const;
    static std::variant<Subscription, Error> fromJson(const QJsonValue& v);
    bool matches(const Record& r, bool created) const;
};

// Every durable piece of the service, in one SQLite file. Each write is one transaction, and the
// database runs in WAL mode with synchronous=FULL, so an answered write survives a crash.
class Store {
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool open(const QString& folder, QString* error);

    std::optional<Error> touchAccount(const QString& account);

    struct Saved {
        Record record;
        bool created = false;
    };
    std::variant<Saved, Error> save(const QString& account, Record r, bool createOnly);
    std::variant<Record, Error> fetch(const QString& name);

    struct Page {
        QList<Record> records;
        QString cursor; // empty: no more pages
    };
    std::variant<Page, Error> query(const QString& type, const QString& field,
                                    const QJsonObject& value, int limit, const QString& cursor);

    std::optional<Error> saveSubscription(const Subscription& s);
    QList<Subscription> subscriptionsOf(const QString& account);
    QList<Subscription> subscriptionsOn(const QString& recordType);

    // Invite mails handed on since `since` (reference seconds) whose column equals value.
    enum class MailKey { Sender, Recipient, Code };
    int mailsSince(MailKey key, const QString& value, double since);
    // Counts a mail before it is handed on (so concurrent requests see it); forgetMail undoes
    // that when the hand-over fails.
    std::variant<qlonglong, Error> recordMail(const QString& sender, const QString& recipient, const QString& code);
    void forgetMail(qlonglong id);

private:
    std::variant<Saved, Error> saveLocked(const QString& account, Record r, bool createOnly);
    QList<Subscription> loadSubscriptions(const char* sql, const QString& value);
    QSqlDatabase db() const;
    QString m_connection;
};

} // namespace vm::cloud
