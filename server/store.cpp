#include "store.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace vm::cloud {

namespace {

Error storageError(const QSqlQuery& q) {
    qWarning("velmarin-cloud: storage failure: %s", qPrintable(q.lastError().text()));
    return {Code::ServiceUnavailable, "storage failure", 1.0};
}

QString toText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QJsonObject fromText(const QString& s) {
    return QJsonDocument::fromJson(s.toUtf8()).object();
}

Record recordFrom(const QSqlQuery& q) {
    // Columns: name, type, fields, creator, created, modified
    Record r;
    r.name = q.value(0).toString();
    r.type = q.value(1).toString();
    r.fields = fromText(q.value(2).toString());
    r.creator = q.value(3).toString();
    r.created = q.value(4).toDouble();
    r.modified = q.value(5).toDouble();
    return r;
}

QVariant sqlValue(const QJsonObject& typed) {
    const QString type = typed.value("type").toString();
    const QJsonValue v = typed.value("value");
    if (type == "string")
        return v.toString();
    if (type == "int64")
        return QVariant(qlonglong(v.toInteger()));
    return v.toDouble();
}

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db) : m_db(db) { m_open = m_db.transaction(); }
    ~Transaction() {
        if (m_open)
            m_db.rollback();
    }
    bool ok() const { return m_open; }
    bool commit() {
        m_open = false;
        return m_db.commit();
    }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace

QJsonObject Subscription::toJson() const {
    QJsonArray fires;
    if (onCreate)
        fires.append("create");
    if (onUpdate)
        fires.append("update");
    return {{"subscriptionId", id},
            {"recordType", recordType},
            {"filter", QJsonObject{{"field", field}, {"value", value}}},
            {"firesOn", fires},
            {"contentAvailable", contentAvailable},
            {"badge", badge}};
}

std::variant<Subscription, Error> Subscription::fromJson(const QJsonValue& v) {
    if (!v.isObject())
        return Error::invalid("\"subscription\" must be an object");
    const QJsonObject o = v.toObject();
    Subscription s;
    s.id = o.value("subscriptionId").toString();
    s.recordType = o.value("recordType").toString();
    if (!isSubscriptionId(s.id))
        return Error::invalid("subscriptionId is missing or outside [A-Za-z0-9._-]{1,128}");
    if (!isRecordType(s.recordType))
        return Error::invalid("recordType is missing or outside [A-Za-z][A-Za-z0-9_]{0,63}");
    const QJsonObject filter = o.value("filter").toObject();
    s.field = filter.value("field").toString();
    if (!isFieldName(s.field))
        return Error::invalid("filter.field is missing or not a field name");
    auto value = parseTypedValue(filter.value("value"), true);
    if (auto* e = std::get_if<Error>(&value))
        return Error::invalid("filter.value: " + e->reason);
    s.value = std::get<QJsonObject>(value);
    if (o.contains("firesOn")) {
        const QJsonValue f = o.value("firesOn");
        if (!f.isArray() || f.toArray().isEmpty())
            return Error::invalid("firesOn must be a non-empty array of \"create\" and \"update\"");
        s.onCreate = s.onUpdate = false;
        for (const QJsonValue& e : f.toArray()) {
            if (e == QJsonValue("create"))
                s.onCreate = true;
            else if (e == QJsonValue("update"))
                s.onUpdate = true;
            else
                return Error::invalid("firesOn may hold only \"create\" and \"update\"");
        }
    }
    for (auto [key, flag] : {std::pair{"contentAvailable", &s.contentAvailable}, std::pair{"badge", &s.badge}}) {
        const QJsonValue b = o.value(QLatin1String(key));
        if (b.isUndefined() || b.isNull())
            continue;
        if (!b.isBool())
            return Error::invalid(QStringLiteral("%1 must be a boolean").arg(QLatin1String(key)));
        *flag = b.toBool();
    }
    return s;
}

bool Subscription::matches(const Record& r, bool created) const {
    if (r.type != recordType || !(created ? onCreate : onUpdate))
        return false;
    const QJsonObject f = r.fields.value(field).toObject();
    return f.value("type") == value.value("type") && f.value("value") == value.value("value");
}

Store::Store() : m_connection(QUuid::createUuid().toString()) {}

Store::~Store() {
    {
        QSqlDatabase d = db();
        if (d.isOpen())
            d.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase Store::db() const {
    return QSqlDatabase::database(m_connection, false);
}

bool Store::open(const QString& folder, QString* error) {
    if (!QDir().mkpath(folder)) {
        *error = "cannot create the data folder " + folder;
        return false;
    }
    QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", m_connection);
    d.setDatabaseName(QDir(folder).filePath("cloud.sqlite"));
    d.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
    if (!d.open()) {
        *error = d.lastError().text();
        return false;
    }
    const char* setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=FULL",
        "CREATE TABLE IF NOT EXISTS accounts(hash TEXT PRIMARY KEY, created REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS records(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
        " type TEXT NOT NULL, fields TEXT NOT NULL, creator TEXT NOT NULL, created REAL NOT NULL,"
        " modified REAL NOT NULL)",
        "CREATE INDEX IF NOT EXISTS records_by_type ON records(type, created, id)",
        "CREATE TABLE IF NOT EXISTS owners(owner_id TEXT PRIMARY KEY, account TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS subscriptions(id INTEGER PRIMARY KEY, account TEXT NOT NULL,"
        " sub_id TEXT NOT NULL, record_type TEXT NOT NULL, body TEXT NOT NULL, UNIQUE(account, sub_id))",
        "CREATE INDEX IF NOT EXISTS subscriptions_by_type ON subscriptions(record_type)",
        "CREATE TABLE IF NOT EXISTS mails(id INTEGER PRIMARY KEY, at REAL NOT NULL,"
        " sender TEXT NOT NULL, recipient TEXT NOT NULL, code TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS mails_by_time ON mails(at)",
    };
    for (const char* sql : setup) {
        QSqlQuery q(d);
        if (!q.exec(QLatin1String(sql))) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

std::optional<Error> Store::touchAccount(const QString& account) {
    QSqlQuery q(db());
    q.prepare("INSERT OR IGNORE INTO accounts(hash, created) VALUES(?, ?)");
    q.addBindValue(account);
    q.addBindValue(nowReferenceSeconds());
    if (!q.exec())
        return storageError(q);
    return std::nullopt;
}

std::variant<Store::Saved, Error> Store::save(const QString& account, Record r, bool createOnly) {
    Transaction tx(db());
    if (!tx.ok())
        return Error{Code::ServiceUnavailable, "storage failure", 1.0};
    auto result = saveLocked(account, std::move(r), createOnly);
    if (std::holds_alternative<Saved>(result) && !tx.commit())
        return Error{Code::ServiceUnavailable, "storage failure", 1.0};
    return result;
}

std::variant<Store::Saved, Error> Store::saveLocked(const QString& account, Record r, bool createOnly) {
    auto formOrError = classifyName(r.name);
    if (auto* e = std::get_if<Error>(&formOrError))
        return *e;
    const NameForm form = std::get<NameForm>(formOrError);
    auto claimsOrError = checkRecordForm(r, form);
    if (auto* e = std::get_if<Error>(&claimsOrError))
        return *e;

    const auto creatorOf = [&](const QString& name, std::optional<double>* created) -> std::variant<QString, Error> {
        QSqlQuery q(db());
        q.prepare("SELECT creator, created FROM records WHERE name = ?");
        q.addBindValue(name);
        if (!q.exec())
            return storageError(q);
        if (!q.next())
            return QString();
        if (created)
            *created = q.value(1).toDouble();
        return q.value(0).toString();
    };

    std::optional<double> created;
    auto existing = creatorOf(r.name, &created);
    if (auto* e = std::get_if<Error>(&existing))
        return *e;
    const QString existingCreator = std::get<QString>(existing);
    if (created) {
        if (createOnly || form.isPairing())
            return Error::taken("a record named " + r.name + " exists already");
        if (existingCreator != account)
            return Error::denied("only the account that created " + r.name + " may save it");
    }

    if (form.kind == NameForm::Approval || form.kind == NameForm::Decline || form.kind == NameForm::Join) {
        auto inviter = creatorOf("invite-" + form.code, nullptr);
        if (auto* e = std::get_if<Error>(&inviter))
            return *e;
        const QString inviterAccount = std::get<QString>(inviter);
        if (inviterAccount.isEmpty())
            return Error::unknown("no invite with the code of " + r.name);
        if (form.kind != NameForm::Join && inviterAccount != account)
            return Error::denied("only the account that made the invite may answer its joins");
    }

    for (const QString& id : std::get<QStringList>(claimsOrError)) {
        QSqlQuery q(db());
        q.prepare("SELECT account FROM owners WHERE owner_id = ?");
        q.addBindValue(id);
        if (!q.exec())
            return storageError(q);
        if (q.next()) {
            if (q.value(0).toString() != account)
                return Error::denied("the owner id " + id + " belongs to another account");
            continue;
        }
        QSqlQuery ins(db());
        ins.prepare("INSERT INTO owners(owner_id, account) VALUES(?, ?)");
        ins.addBindValue(id);
        ins.addBindValue(account);
        if (!ins.exec())
            return storageError(ins);
    }

    const double now = nowReferenceSeconds();
    r.modified = now;
    r.created = created.value_or(now);
    r.creator = account;
    QSqlQuery q(db());
    if (created) {
        q.prepare("UPDATE records SET type = ?, fields = ?, modified = ? WHERE name = ?");
        q.addBindValue(r.type);
        q.addBindValue(toText(r.fields));
        q.addBindValue(r.modified);
        q.addBindValue(r.name);
    } else {
        q.prepare("INSERT INTO records(name, type, fields, creator, created, modified) VALUES(?, ?, ?, ?, ?, ?)");
        q.addBindValue(r.name);
        q.addBindValue(r.type);
        q.addBindValue(toText(r.fields));
        q.addBindValue(r.creator);
        q.addBindValue(r.created);
        q.addBindValue(r.modified);
    }
    if (!q.exec())
        return storageError(q);
    return Saved{std::move(r), !created.has_value()};
}

std::variant<Record, Error> Store::fetch(const QString& name) {
    if (!isRecordName(name))
        return Error::invalid("a record name must match [A-Za-z0-9][A-Za-z0-9._-]{0,254}");
    QSqlQuery q(db());
    q.prepare("SELECT name, type, fields, creator, created, modified FROM records WHERE name = ?");
    q.addBindValue(name);
    if (!q.exec())
        return storageError(q);
    if (!q.next())
        return Error::unknown("no record named " + name);
    return recordFrom(q);
}

std::variant<Store::Page, Error> Store::query(const QString& type, const QString& field,
                                             const QJsonObject& value, int limit, const QString& cursor) {
    double afterCreated = -1e300;
    qlonglong afterId = -1;
    if (!cursor.isEmpty()) {
        const QStringList parts = QString::fromUtf8(QByteArray::fromBase64(
            cursor.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)).split(':');
        bool ok1 = false, ok2 = false;
        if (parts.size() == 2) {
            afterCreated = parts[0].toDouble(&ok1);
            afterId = parts[1].toLongLong(&ok2);
        }
        if (!ok1 || !ok2)
            return Error::invalid("the cursor is not one this service gave out");
    }
    QSqlQuery q(db());
    // The field name is checked against [A-Za-z][A-Za-z0-9_]* and still travels as a bound path.
    q.prepare("SELECT name, type, fields, creator, created, modified, id FROM records"
              " WHERE type = ? AND json_extract(fields, ?) = ? AND json_extract(fields, ?) = ?"
              " AND (created > ? OR (created = ? AND id > ?)) ORDER BY created, id LIMIT ?");
    q.addBindValue(type);
    q.addBindValue("$." + field + ".type");
    q.addBindValue(value.value("type").toString());
    q.addBindValue("$." + field + ".value");
    q.addBindValue(sqlValue(value));
    q.addBindValue(afterCreated);
    q.addBindValue(afterCreated);
    q.addBindValue(afterId);
    q.addBindValue(limit + 1);
    if (!q.exec())
        return storageError(q);
    Page page;
    qlonglong lastId = -1;
    while (q.next()) {
        if (page.records.size() == limit) {
            const Record& last = page.records.last();
            page.cursor = QString::fromLatin1(
                (QString::number(last.created, 'g', 17) + ':' + QString::number(lastId))
                    .toUtf8()
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            break;
        }
        page.records.append(recordFrom(q));
        lastId = q.value(6).toLongLong();
    }
    return page;
}

std::optional<Error> Store::saveSubscription(const Subscription& s) {
    QSqlQuery q(db());
    // An existing id keeps its row (and so its place in the listing).
    q.prepare("INSERT INTO subscriptions(account, sub_id, record_type, body) VALUES(?, ?, ?, ?)"
              " ON CONFLICT(account, sub_id) DO UPDATE SET record_type = excluded.record_type,"
              " body = excluded.body");
    q.addBindValue(s.account);
    q.addBindValue(s.id);
    q.addBindValue(s.recordType);
    q.addBindValue(toText(s.toJson()));
    if (!q.exec())
        return storageError(q);
    return std::nullopt;
}

QList<Subscription> Store::loadSubscriptions(const char* sql, const QString& value) {
    QSqlQuery q(db());
    q.prepare(QLatin1String(sql));
    q.addBindValue(value);
    QList<Subscription> out;
    if (!q.exec()) {
        storageError(q);
        return out;
    }
    while (q.next()) {
        auto s = Subscription::fromJson(fromText(q.value(1).toString()));
        if (auto* sub = std::get_if<Subscription>(&s)) {
            sub->account = q.value(0).toString();
            out.append(*sub);
        }
    }
    return out;
}

QList<Subscription> Store::subscriptionsOf(const QString& account) {
    return loadSubscriptions("SELECT account, body FROM subscriptions WHERE account = ? ORDER BY id", account);
}

QList<Subscription> Store::subscriptionsOn(const QString& recordType) {
    return loadSubscriptions("SELECT account, body FROM subscriptions WHERE record_type = ? ORDER BY id", recordType);
}

int Store::mailsSince(MailKey key, const QString& value, double since) {
    const char* sql = key == MailKey::Sender      ? "SELECT COUNT(*) FROM mails WHERE sender = ? AND at > ?"
                      : key == MailKey::Recipient ? "SELECT COUNT(*) FROM mails WHERE recipient = ? AND at > ?"
                                                  : "SELECT COUNT(*) FROM mails WHERE code = ? AND at > ?";
    QSqlQuery q(db());
    q.prepare(QLatin1String(sql));
    q.addBindValue(value);
    q.addBindValue(since);
    if (!q.exec() || !q.next())
        return INT_MAX; // unknown counts as over the limit: never mail on a broken store
    return q.value(0).toInt();
}

std::variant<qlonglong, Error> Store::recordMail(const QString& sender, const QString& recipient, const QString& code) {
    QSqlQuery q(db());
    q.prepare("INSERT INTO mails(at, sender, recipient, code) VALUES(?, ?, ?, ?)");
    q.addBindValue(nowReferenceSeconds());
    q.addBindValue(sender);
    q.addBindValue(recipient);
    q.addBindValue(code);
    if (!q.exec())
        return storageError(q);
    return q.lastInsertId().toLongLong();
}

void Store::forgetMail(qlonglong id) {
    QSqlQuery q(db());
    q.prepare("DELETE FROM mails WHERE id = ?");
    q.addBindValue(id);
    if (!q.exec())
        storageError(q);
}

} // namespace vm::cloud
