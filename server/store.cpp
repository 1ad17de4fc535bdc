#include "store.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace vm::cloud {

namespace {

QString toText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QJsonObject fromText(const QString& s) {
    return QJsonDocument::fromJson(s.toUtf8()).object();
}

class SqliteStore final : public DurableStore {
public:
    SqliteStore() : m_connection(QUuid::createUuid().toString()) {}
    ~SqliteStore() override {
        m_statements.clear();
        {
            QSqlDatabase d = QSqlDatabase::database(m_connection, false);
            if (d.isOpen())
                d.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }

    bool open(const QString& folder, QString* error);

    bool load(const Sink& sink, QString* error) override;
    bool begin() override { return m_db.transaction(); }
    bool commit() override { return m_db.commit(); }
    void rollback() override { m_db.rollback(); }

    bool addAccount(const QString& account, double now) override {
        return run(m_addAccount, {account, now});
    }
    bool addOwner(const QString& ownerId, const QString& account) override {
        return run(m_addOwner, {ownerId, account});
    }
    qint64 writeRecord(const Record& r, qint64 id) override {
        if (id >= 0)
            return run(m_updateRecord, {r.type, toText(r.fields), r.modified, id}) ? id : -1;
        if (!run(m_insertRecord, {r.name, r.type, toText(r.fields), r.creator, r.created, r.modified}))
            return -1;
        return m_insertRecord->lastInsertId().toLongLong();
    }
    bool writeSubscription(const Subscription& s) override {
        return run(m_writeSubscription, {s.account, s.id, s.recordType, toText(s.toJson())});
    }
    int mailsSince(MailKey key, const QString& value, double since) override {
        QSqlQuery* q = m_mailsSince[int(key)];
        const bool ok = key == MailKey::Any ? run(q, {since}) : run(q, {value, since});
        if (!ok || !q->next())
            return INT_MAX; // unknown counts as over the limit: never mail on a broken store
        const int n = q->value(0).toInt();
        q->finish();
        return n;
    }
    qint64 addMail(double at, const QString& sender, const QString& recipient, const QString& code,
                   const QString& address) override {
        if (!run(m_addMail, {at, sender, recipient, code, address}))
            return -1;
        return m_addMail->lastInsertId().toLongLong();
    }
    bool forgetMail(qint64 id) override { return run(m_forgetMail, {id}); }

private:
    QSqlQuery* prepare(const char* sql) {
        auto q = std::make_unique<QSqlQuery>(m_db);
        if (!q->prepare(QLatin1String(sql))) {
            qWarning("velmarin-cloud: cannot prepare %s: %s", sql, qPrintable(q->lastError().text()));
            return nullptr;
        }
        m_statements.push_back(std::move(q));
        return m_statements.back().get();
    }
    bool run(QSqlQuery* q, std::initializer_list<QVariant> values) {
        int i = 0;
        for (const QVariant& v : values)
            q->bindValue(i++, v);
        if (!q->exec()) {
            qWarning("velmarin-cloud: storage failure: %s", qPrintable(q->lastError().text()));
            return false;
        }
        return true;
    }

    QString m_connection;
    QSqlDatabase m_db;
    std::vector<std::unique_ptr<QSqlQuery>> m_statements;
    QSqlQuery* m_addAccount = nullptr;
    QSqlQuery* m_addOwner = nullptr;
    QSqlQuery* m_insertRecord = nullptr;
    QSqlQuery* m_updateRecord = nullptr;
    QSqlQuery* m_writeSubscription = nullptr;
    QSqlQuery* m_mailsSince[5] = {};
    QSqlQuery* m_addMail = nullptr;
    QSqlQuery* m_forgetMail = nullptr;
};

bool SqliteStore::open(const QString& folder, QString* error) {
    if (!QDir().mkpath(folder)) {
        *error = "cannot create the data folder " + folder;
        return false;
    }
    m_db = QSqlDatabase::addDatabase("QSQLITE", m_connection);
    m_db.setDatabaseName(QDir(folder).filePath("cloud.sqlite"));
    m_db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
    if (!m_db.open()) {
        *error = m_db.lastError().text();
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
        QSqlQuery q(m_db);
        if (!q.exec(QLatin1String(sql))) {
            *error = q.lastError().text();
            return false;
        }
    }
    // Databases from before the per-address mail limit lack its column.
    QSqlQuery(m_db).exec("ALTER TABLE mails ADD COLUMN address TEXT NOT NULL DEFAULT ''");

    m_addAccount = prepare("INSERT OR IGNORE INTO accounts(hash, created) VALUES(?, ?)");
    m_addOwner = prepare("INSERT INTO owners(owner_id, account) VALUES(?, ?)");
    m_insertRecord = prepare("INSERT INTO records(name, type, fields, creator, created, modified)"
                             " VALUES(?, ?, ?, ?, ?, ?)");
    m_updateRecord = prepare("UPDATE records SET type = ?, fields = ?, modified = ? WHERE id = ?");
    // An existing id keeps its row (and so its place in the listing).
    m_writeSubscription = prepare("INSERT INTO subscriptions(account, sub_id, record_type, body) VALUES(?, ?, ?, ?)"
                                  " ON CONFLICT(account, sub_id) DO UPDATE SET record_type = excluded.record_type,"
                                  " body = excluded.body");
    m_mailsSince[int(MailKey::Sender)] = prepare("SELECT COUNT(*) FROM mails WHERE sender = ? AND at > ?");
    m_mailsSince[int(MailKey::Recipient)] = prepare("SELECT COUNT(*) FROM mails WHERE recipient = ? AND at > ?");
    m_mailsSince[int(MailKey::Code)] = prepare("SELECT COUNT(*) FROM mails WHERE code = ? AND at > ?");
    m_mailsSince[int(MailKey::Address)] = prepare("SELECT COUNT(*) FROM mails WHERE address = ? AND at > ?");
    m_mailsSince[int(MailKey::Any)] = prepare("SELECT COUNT(*) FROM mails WHERE at > ?");
    m_addMail = prepare("INSERT INTO mails(at, sender, recipient, code, address) VALUES(?, ?, ?, ?, ?)");
    m_forgetMail = prepare("DELETE FROM mails WHERE id = ?");
    for (QSqlQuery* q : {m_addAccount, m_addOwner, m_insertRecord, m_updateRecord, m_writeSubscription,
                         m_addMail, m_forgetMail})
        if (!q) {
            *error = "cannot prepare the statements";
            return false;
        }
    return true;
}

bool SqliteStore::load(const Sink& sink, QString* error) {
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    const auto fail = [&] {
        *error = q.lastError().text();
        return false;
    };
    if (!q.exec("SELECT hash FROM accounts"))
        return fail();
    while (q.next())
        sink.account(q.value(0).toString());
    if (!q.exec("SELECT name, type, fields, creator, created, modified, id FROM records ORDER BY id"))
        return fail();
    while (q.next()) {
        Record r;
        r.name = q.value(0).toString();
        r.type = q.value(1).toString();
        r.fields = fromText(q.value(2).toString());
        r.creator = q.value(3).toString();
        r.created = q.value(4).toDouble();
        r.modified = q.value(5).toDouble();
        sink.record(std::move(r), q.value(6).toLongLong());
    }
    if (!q.exec("SELECT owner_id, account FROM owners"))
        return fail();
    while (q.next())
        sink.owner(q.value(0).toString(), q.value(1).toString());
    if (!q.exec("SELECT account, body FROM subscriptions ORDER BY id"))
        return fail();
    while (q.next()) {
        auto s = Subscription::fromJson(fromText(q.value(1).toString()));
        if (auto* sub = std::get_if<Subscription>(&s)) {
            sub->account = q.value(0).toString();
            sink.subscription(std::move(*sub));
        }
    }
    return true;
}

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
    if (s.value.value("type").toString() == "string" &&
        s.value.value("value").toString().toUtf8().size() > kMaxFilterValueBytes)
        return Error::invalid(QStringLiteral("filter.value may hold at most %1 bytes").arg(kMaxFilterValueBytes));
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
    return sameTypedValue(r.fields.value(field).toObject(), value);
}

std::unique_ptr<DurableStore> openSqliteStore(const QString& folder, QString* error) {
    auto store = std::make_unique<SqliteStore>();
    if (!store->open(folder, error))
        return nullptr;
    return store;
}

} // namespace vm::cloud
