/*
 * Writes JSON values by hand and reads parsed ones strictly, as the base of the record codecs. The
 * append functions add to the caller's byte array, while the Codec readers check one value's type
 * and leave through fail(), which throws a DecodeError. parseObject comes first when bytes are
 * decoded and reports trouble by returning none; decode() in the header turns later DecodeErrors
 * into the same kind of result.
 */
#include "model/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <charconv>
#include <cmath>

namespace vm {

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The shape is checked before the conversion because QUuid::fromString also takes braces and
// reports bad text only as a null id.
std::optional<QUuid> parseUuid(QStringView text) {
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

namespace json {

// The path leads the message, as in "items[2].name: not a string"; at the top level it is empty
// and left out. Readers rely on this never returning, so they have no return after it.
void fail(const QString& path, const QString& what) {
    throw DecodeError((path.isEmpty() ? what : path + QStringLiteral(": ") + what).toStdString());
}

void appendNumber(QByteArray& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Integral values that an int64 holds exactly are written as integers (no ".0", no
    // exponent), the way every JSON coder writes a whole number of seconds.
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0) {
        // Below 2^53 the cast is exact: 3600.0 is written as 3600, and -0.0 as 0.
        appendInteger(out, static_cast<qint64>(value));
        return;
    }
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room and its error code is not checked.
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr - buf);
}

void appendInteger(QByteArray& out, qint64 value) {
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr - buf);
}

void appendString(QByteArray& out, const QString& value) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = value.toUtf8();
    for (const char ch : utf8) {
        // Unsigned, because where char is signed the bytes of multi-byte characters would be
        // negative and pass the test for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xf];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

qint64 Codec<qint64>::read(const QJsonValue& v, const QString& path) {
    if (!v.isDouble())
        fail(path, QStringLiteral("not a number"));
    // The parser keeps numbers without a fraction as exact 64-bit integers.
    const QVariant variant = v.toVariant();
    // Taken before the double path, which would round large values: 9007199254740993 would become
    // 9007199254740992.
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double d = v.toDouble();
    // The upper bound is exclusive because 2^63 is a double but does not fit the type, while -2^63
    // does. A value of 5.5 fails the first test.
    if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return static_cast<qint64>(d);
    fail(path, QStringLiteral("not a 64-bit integer"));
}

Date Codec<Date>::read(const QJsonValue& v, const QString& path) {
    if (!v.isDouble())
        fail(path, QStringLiteral("not a date number"));
    const double d = v.toDouble();
    // A non-finite date would be written back as null, which is no longer a date.
    if (!std::isfinite(d))
        fail(path, QStringLiteral("not a finite date"));
    return Date{d};
}

QString Codec<QString>::read(const QJsonValue& v, const QString& path) {
    if (!v.isString())
        fail(path, QStringLiteral("not a string"));
    QString text = v.toString();
    // A lone surrogate ("\ud800") would be written back as "?": the record would change on its
    // way through, so it is refused here, as the service refuses it.
    if (!text.isValidUtf16())
        fail(path, QStringLiteral("not valid Unicode"));
    return text;
}

// Accepts lower case, but uuidText writes the id back in upper case, so the text may change on its
// way through.
QUuid Codec<QUuid>::read(const QJsonValue& v, const QString& path) {
    const QString text = Codec<QString>::read(v, path);
    if (auto id = parseUuid(text))
        return *id;
    fail(path, QStringLiteral("not a UUID"));
}

// The Base64 alphabet has no character that JSON must escape, so the text skips appendString.
void Codec<QByteArray>::write(QByteArray& out, const QByteArray& v) {
    out += '"';
    out += v.toBase64();
    out += '"';
}

QByteArray Codec<QByteArray>::read(const QJsonValue& v, const QString& path) {
    const QString text = Codec<QString>::read(v, path);
    // Without the abort option, Qt skips invalid characters and returns altered bytes.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 would turn a stray non-Latin-1 character into '?', which Base64 rejects anyway.
    if (!decoded)
        fail(path, QStringLiteral("not Base64"));
    return *decoded;
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes, QString* error) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("malformed JSON at offset %1: %2")
                         .arg(parseError.offset)
                         .arg(parseError.errorString());
        return std::nullopt;
    }
    // Valid JSON with another top level, such as [1], is refused here; an empty object passes, and
    // its missing keys show up only when fields are read.
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

} // namespace json
} // namespace vm
