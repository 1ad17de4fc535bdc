#include "values.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>

namespace vm::cloud {

namespace {

bool matches(const QRegularExpression& re, QStringView s) {
    return re.match(s).hasMatch();
}

const QString kCodeAlphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");

bool isBase64(const QString& s, QByteArray* out) {
    auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r || s.size() % 4 != 0)
        return false;
    *out = *r;
    return true;
}

} // namespace

double nowReferenceSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

bool isUuid(QStringView s) {
    static const QRegularExpression re(
        "\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\z");
    return matches(re, s);
}

bool isInviteCode(QStringView s) {
    if (s.size() != 6)
        return false;
    for (QChar c : s)
        if (!kCodeAlphabet.contains(c))
            return false;
    return true;
}

bool isFieldName(QStringView s) {
    static const QRegularExpression re("\\A[A-Za-z][A-Za-z0-9_]{0,63}\\z");
    return matches(re, s);
}

bool isRecordType(QStringView s) { return isFieldName(s); }

bool isRecordName(QStringView s) {
    static const QRegularExpression re("\\A[A-Za-z0-9][A-Za-z0-9._-]{0,254}\\z");
    return matches(re, s);
}

bool isSubscriptionId(QStringView s) {
    static const QRegularExpression re("\\A[A-Za-z0-9._-]{1,128}\\z");
    return matches(re, s);
}

// The creator as readers see it: stable per account, equal for records of one account, and no
// use for anything else (the stored account hash never leaves the service).
static QString publicCreatorId(const QString& accountHash) {
    const QByteArray digest = QCryptographicHash::hash("velmarin-creator:" + accountHash.toLatin1(),
                                                       QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(16).toHex());
}

QJsonObject recordToJson(const Record& r) {
    return {{"recordType", r.type}, {"recordName", r.name}, {"fields", r.fields},
            {"creator", publicCreatorId(r.creator)}, {"created", r.created}, {"modified", r.modified}};
}

std::variant<QJsonObject, Error> parseTypedValue(const QJsonValue& v, bool queryable) {
    if (!v.isObject())
        return Error::invalid("a field value must be an object {\"type\", \"value\"}");
    const QJsonObject o = v.toObject();
    const QString type = o.value("type").toString();
    const QJsonValue value = o.value("value");
    const auto out = [&](QJsonValue canonical) {
        return QJsonObject{{"type", type}, {"value", canonical}};
    };
    if (type == "string") {
        if (!value.isString())
            return Error::invalid("a string value must be a JSON string");
        return out(value);
    }
    if (type == "int64") {
        const QVariant var = value.toVariant();
        if (var.typeId() == QMetaType::LongLong)
            return out(QJsonValue(var.toLongLong()));
        if (value.isDouble()) {
            const double d = value.toDouble();
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= 9007199254740992.0)
                return out(QJsonValue(qint64(d)));
        }
        return Error::invalid("an int64 value must be a JSON integer");
    }
    if (type == "double" || type == "date") {
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            return Error::invalid(QStringLiteral("a %1 value must be a finite JSON number").arg(type));
        return out(QJsonValue(value.toDouble()));
    }
    if (type == "bytes" || type == "asset") {
        if (queryable)
            return Error::invalid("only string, int64, double and date values can be queried");
        QByteArray bytes;
        if (!value.isString() || !isBase64(value.toString(), &bytes))
            return Error::invalid(QStringLiteral("a %1 value must be padded Base64").arg(type));
        return out(QString::fromLatin1(bytes.toBase64()));
    }
    return Error::invalid(QStringLiteral("unknown field type \"%1\"").arg(type.left(32)));
}

std::variant<Record, Error> parseRecord(const QJsonValue& v) {
    if (!v.isObject())
        return Error::invalid("\"record\" must be an object");
    const QJsonObject o = v.toObject();
    Record r;
    r.type = o.value("recordType").toString();
    r.name = o.value("recordName").toString();
    if (!isRecordType(r.type))
        return Error::invalid("recordType is missing or outside [A-Za-z][A-Za-z0-9_]{0,63}");
    if (!isRecordName(r.name))
        return Error::invalid("recordName is missing or outside [A-Za-z0-9][A-Za-z0-9._-]{0,254}");
    const QJsonValue fields = o.value("fields");
    if (!fields.isObject())
        return Error::invalid("\"fields\" must be an object");
    const QJsonObject f = fields.toObject();
    if (f.size() > kMaxFields)
        return Error::invalid(QStringLiteral("at most %1 fields").arg(kMaxFields));
    qsizetype plainBytes = 0;
    for (auto it = f.begin(); it != f.end(); ++it) {
        if (!isFieldName(it.key()))
            return Error::invalid(QStringLiteral("field name \"%1\" is outside [A-Za-z][A-Za-z0-9_]{0,63}")
                                      .arg(it.key().left(64)));
        auto parsed = parseTypedValue(it.value(), false);
        if (auto* e = std::get_if<Error>(&parsed)) {
            e->reason = QStringLiteral("field \"%1\": %2").arg(it.key(), e->reason);
            return *e;
        }
        const QJsonObject typed = std::get<QJsonObject>(parsed);
        const QString type = typed.value("type").toString();
        if (type == "asset") {
            if (typed.value("value").toString().size() / 4 * 3 > kMaxAssetBytes + 2)
                return Error{Code::InvalidArguments, "an asset is larger than 20 MiB", 0, 413};
        } else {
            const QJsonValue val = typed.value("value");
            plainBytes += val.isString() ? (type == "bytes" ? val.toString().size() / 4 * 3
                                                            : val.toString().toUtf8().size())
                                         : 8;
        }
        r.fields.insert(it.key(), typed);
    }
    if (plainBytes > kMaxPlainFieldBytes)
        return Error{Code::InvalidArguments, "the record's fields (assets aside) exceed 1 MiB", 0, 413};
    return r;
}

std::variant<NameForm, Error> classifyName(const QString& name) {
    static const QRegularExpression re(
        "\\A(outbox|receipts|photo|diag|invite|join|approval|decline)-(.*)\\z");
    const auto m = re.match(name);
    NameForm f;
    if (!m.hasMatch())
        return f;
    const QString prefix = m.captured(1);
    const QString rest = m.captured(2);
    const auto bad = [&](const char* form) {
        return Error::invalid(QStringLiteral("a record named %1-… must be named %2").arg(prefix, form));
    };
    if (prefix == "outbox" || prefix == "receipts" || prefix == "photo" || prefix == "diag") {
        if (!isUuid(rest))
            return bad("PREFIX-UUID (uppercase)");
        f.kind = prefix == "outbox" ? NameForm::Outbox
                 : prefix == "receipts" ? NameForm::Receipts
                 : prefix == "photo" ? NameForm::Photo
                                     : NameForm::Diag;
        f.ownerId = rest;
        return f;
    }
    f.code = rest.left(6);
    if (!isInviteCode(f.code))
        return bad("PREFIX-CODE… with an invite code");
    const QString tail = rest.mid(6);
    if (prefix == "invite" || prefix == "approval") {
        if (!tail.isEmpty())
            return bad("PREFIX-CODE");
        f.kind = prefix == "invite" ? NameForm::Invite : NameForm::Approval;
        return f;
    }
    if (prefix == "join") {
        if (tail.size() != 2 || tail[0] != '-' || tail[1] < '0' || tail[1] > '4')
            return bad("join-CODE-n, n from 0 to 4");
        f.kind = NameForm::Join;
        f.slot = tail[1].unicode() - '0';
        return f;
    }
    if (!tail.startsWith('-') || !isUuid(tail.mid(1)))
        return bad("decline-CODE-UUID");
    f.kind = NameForm::Decline;
    f.ownerId = tail.mid(1);
    return f;
}

QString stringField(const Record& r, const QString& key) {
    const QJsonObject typed = r.fields.value(key).toObject();
    if (typed.value("type").toString() != "string")
        return {};
    return typed.value("value").toString();
}

std::variant<QStringList, Error> checkRecordForm(const Record& r, const NameForm& form) {
    static const QHash<QString, NameForm::Kind> typeKind{
        {"Photo", NameForm::Photo}, {"Invite", NameForm::Invite}, {"Join", NameForm::Join},
        {"Approval", NameForm::Approval}, {"Decline", NameForm::Decline}};
    const auto needType = [&](const char* type) -> std::optional<Error> {
        if (r.type != QLatin1String(type))
            return Error::invalid(QStringLiteral("a record named %1 must be of type %2")
                                      .arg(r.name, QLatin1String(type)));
        return std::nullopt;
    };
    const auto needUuidField = [&](const char* key) -> std::variant<QString, Error> {
        const QString v = stringField(r, QLatin1String(key));
        if (!isUuid(v))
            return Error::invalid(QStringLiteral("a %1 record needs a string field \"%2\" holding an uppercase UUID")
                                      .arg(r.type, QLatin1String(key)));
        return v;
    };

    // Types that belong to a name form may not appear under another name.
    if (r.type == "Outbox" && form.kind != NameForm::Outbox && form.kind != NameForm::Receipts)
        return Error::invalid("an Outbox record must be named outbox-UUID or receipts-UUID");
    if (auto k = typeKind.find(r.type); k != typeKind.end() && *k != form.kind)
        return Error::invalid(QStringLiteral("a %1 record has a name outside its form").arg(r.type));

    QStringList claims;
    const QString ownerField = stringField(r, "ownerId");
    switch (form.kind) {
    case NameForm::Outbox:
    case NameForm::Receipts:
    case NameForm::Photo: {
        if (auto e = needType(form.kind == NameForm::Photo ? "Photo" : "Outbox"))
            return *e;
        const QString want = form.kind == NameForm::Receipts ? form.ownerId + ".receipts" : form.ownerId;
        if (ownerField != want)
            return Error::invalid(QStringLiteral("\"ownerId\" must be the string \"%1\"").arg(want));
        claims << form.ownerId;
        return claims;
    }
    case NameForm::Diag:
        claims << form.ownerId;
        break;
    case NameForm::Invite:
    case NameForm::Join: {
        if (auto e = needType(form.kind == NameForm::Invite ? "Invite" : "Join"))
            return *e;
        auto id = needUuidField(form.kind == NameForm::Invite ? "inviterId" : "joinerId");
        if (auto* e = std::get_if<Error>(&id))
            return *e;
        claims << std::get<QString>(id);
        break;
    }
    case NameForm::Approval: {
        if (auto e = needType("Approval"))
            return *e;
        auto id = needUuidField("joinerId");
        if (auto* e = std::get_if<Error>(&id))
            return *e;
        break;
    }
    case NameForm::Decline:
        if (auto e = needType("Decline"))
            return *e;
        break;
    case NameForm::Plain:
        break;
    }
    if (r.type == "Metric") {
        if (!isUuid(ownerField))
            return Error::invalid("a Metric record needs a string field \"ownerId\" holding an uppercase UUID");
    }
    // Any other record that names an owner claims it, so nobody can write in another's name.
    if (!ownerField.isNull()) {
        QString id = ownerField;
        if (id.endsWith(".receipts"))
            id.chop(9);
        if (isUuid(id))
            claims << id;
    }
    claims.removeDuplicates();
    return claims;
}

} // namespace vm::cloud
