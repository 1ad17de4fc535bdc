#include "values.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace vm::cloud {

namespace {

bool isAsciiLetter(QChar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(QChar c) { return c >= '0' && c <= '9'; }
bool isUpperHex(QChar c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }

// [first][rest]{0,maxRest}, checked by hand: these run on every request of every loop.
template <typename First, typename Rest>
bool shaped(QStringView s, qsizetype maxLen, First first, Rest rest) {
    if (s.isEmpty() || s.size() > maxLen || !first(s[0]))
        return false;
    for (qsizetype i = 1; i < s.size(); ++i)
        if (!rest(s[i]))
            return false;
    return true;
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
    if (s.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isUpperHex(s[i]))
            return false;
    }
    return true;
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
    return shaped(s, 64, isAsciiLetter, [](QChar c) { return isAsciiLetter(c) || isDigit(c) || c == '_'; });
}

bool isRecordType(QStringView s) { return isFieldName(s); }

bool isRecordName(QStringView s) {
    const auto alnum = [](QChar c) { return isAsciiLetter(c) || isDigit(c); };
    return shaped(s, 255, alnum, [&](QChar c) { return alnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool isSubscriptionId(QStringView s) {
    const auto ok = [](QChar c) { return isAsciiLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '-'; };
    return shaped(s, 128, ok, ok);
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
        // Only a plain integer token in range parses as LongLong; a fraction, an exponent or a
        // value beyond 64 bits comes out as a double and is refused rather than rounded.
        if (var.typeId() == QMetaType::LongLong)
            return out(QJsonValue(var.toLongLong()));
        return Error::invalid("an int64 value must be a JSON integer from -2^63 to 2^63-1, "
                              "without fraction or exponent");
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

bool sameTypedValue(const QJsonObject& a, const QJsonObject& b) {
    const QString type = a.value("type").toString();
    if (type != b.value("type").toString())
        return false;
    const QJsonValue x = a.value("value"), y = b.value("value");
    if (type == "int64")
        return x.toInteger() == y.toInteger() && x.isDouble() && y.isDouble();
    if (type == "double" || type == "date")
        return x.isDouble() && y.isDouble() && x.toDouble() == y.toDouble();
    return x.isString() && y.isString() && x.toString() == y.toString();
}

QString typedValueKey(const QJsonObject& typed) {
    const QString type = typed.value("type").toString();
    const QJsonValue v = typed.value("value");
    if (type == "string" && v.isString())
        return "s:" + v.toString();
    if (type == "int64" && v.isDouble())
        return "i:" + QString::number(v.toInteger());
    if ((type == "double" || type == "date") && v.isDouble()) {
        const double d = v.toDouble();
        // 17 significant digits name every double exactly; -0 equals 0.
        return type.left(2) + ':' + (d == 0 ? QStringLiteral("0") : QString::number(d, 'g', 17));
    }
    return {};
}

bool isStrictJsonText(std::string_view t) {
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    const size_t n = t.size();
    const auto hex4 = [&](size_t at, unsigned* out) {
        if (at + 4 > n)
            return false;
        unsigned v = 0;
        for (size_t k = at; k < at + 4; ++k) {
            const unsigned char c = p[k];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0)
                return false;
            v = v * 16 + unsigned(d);
        }
        *out = v;
        return true;
    };
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c == '\\') {
            if (i + 1 < n && p[i + 1] == 'u') {
                unsigned u = 0;
                if (!hex4(i + 2, &u))
                    return false;
                if (u >= 0xDC00 && u <= 0xDFFF)
                    return false; // a low half without its high half
                if (u >= 0xD800 && u <= 0xDBFF) {
                    unsigned low = 0;
                    if (i + 7 >= n || p[i + 6] != '\\' || p[i + 7] != 'u' || !hex4(i + 8, &low) ||
                        low < 0xDC00 || low > 0xDFFF)
                        return false;
                    i += 12;
                    continue;
                }
                i += 6;
                continue;
            }
            i += 2;
            continue;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned cp = 0;
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + size_t(len) > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(len);
    }
    return true;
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
    static const char* const prefixes[] = {"outbox", "receipts", "photo", "diag",
                                           "invite", "join", "approval", "decline"};
    NameForm f;
    const qsizetype dash = name.indexOf('-');
    if (dash < 0)
        return f;
    const QString prefix = name.left(dash);
    if (std::none_of(std::begin(prefixes), std::end(prefixes),
                     [&](const char* p) { return prefix == QLatin1String(p); }))
        return f;
    const QString rest = name.mid(dash + 1);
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
