#pragma once

// The JSON form that both machines exchange. Writing is our own so that the bytes are fixed:
// keys in declaration order, no spaces, numbers in their shortest round-trip form. Reading is
// strict: a missing required key, a wrong type or an unknown case name fails the whole record,
// nested records included; unknown keys are ignored; a missing key or null is an absent optional.
//
// A record declares VM_JSON_RECORD(T) in its body and defines
//   void T::write(json::ObjectWriter& w) const { w.field("key", member); ... }
//   T T::read(const json::ObjectReader& r) { ... r.required<Type>("key") / r.optional<Type>("key") ... }
// Value types: qint64, Date, QString, QUuid, QByteArray (Base64), NamedEnum (case name), QList<T>,
// nested records, and std::optional of any of them (absent: key left out).

#include "platform/date.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vm {

// Case names of an enumeration, in declaration order. Specialise with
//   template <> struct EnumNames<E> { static constexpr std::array<std::pair<E, const char*>, N> table{...}; };
// For records the name is the raw value that travels in JSON.
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::table; };

template <NamedEnum E>
constexpr auto allCases() {
    constexpr auto& table = EnumNames<E>::table;
    std::array<E, table.size()> cases{};
    for (std::size_t i = 0; i < table.size(); ++i)
        cases[i] = table[i].first;
    return cases;
}

template <NamedEnum E>
QString caseName(E value) {
    for (const auto& [c, name] : EnumNames<E>::table)
        if (c == value)
            return QString::fromLatin1(name);
    return {};
}

template <NamedEnum E>
std::optional<E> caseNamed(QStringView name) {
    for (const auto& [c, n] : EnumNames<E>::table)
        if (name == QLatin1String(n))
            return c;
    return std::nullopt;
}

// Lets named enumerations key QSet and QHash.
template <NamedEnum E>
constexpr size_t qHash(E value, size_t seed = 0) noexcept {
    return ::qHash(static_cast<std::underlying_type_t<E>>(value), seed);
}

// Identifiers travel as 36 characters, uppercase hexadecimal in 8-4-4-4-12 groups.
QString uuidText(const QUuid& id);
// Accepts either case; anything but the 36-character form (braces included) is rejected.
std::optional<QUuid> parseUuid(QStringView text);

namespace json {

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ObjectWriter;
class ObjectReader;

template <class T>
concept Record = requires(const T& value, ObjectWriter& w, const ObjectReader& r) {
    value.write(w);
    { T::read(r) } -> std::same_as<T>;
};

// The shortest text that reads back to the same double; integral values have no fraction part.
// Non-finite values cannot be JSON and are written as null.
void appendNumber(QByteArray& out, double value);
void appendInteger(QByteArray& out, qint64 value);
void appendString(QByteArray& out, const QString& value);

[[noreturn]] void fail(const QString& path, const QString& what);

// How one value type is written and read. `path` names the value in error messages.
template <class T>
struct Codec;

template <>
struct Codec<qint64> {
    static void write(QByteArray& out, qint64 v) { appendInteger(out, v); }
    static qint64 read(const QJsonValue& v, const QString& path);
};

template <>
struct Codec<Date> {
    static void write(QByteArray& out, Date v) { appendNumber(out, v.seconds); }
    static Date read(const QJsonValue& v, const QString& path);
};

template <>
struct Codec<QString> {
    static void write(QByteArray& out, const QString& v) { appendString(out, v); }
    static QString read(const QJsonValue& v, const QString& path);
};

template <>
struct Codec<QUuid> {
    static void write(QByteArray& out, const QUuid& v) { appendString(out, uuidText(v)); }
    static QUuid read(const QJsonValue& v, const QString& path);
};

// Bytes travel as standard Base64 text.
template <>
struct Codec<QByteArray> {
    static void write(QByteArray& out, const QByteArray& v);
    static QByteArray read(const QJsonValue& v, const QString& path);
};

template <NamedEnum E>
struct Codec<E> {
    static void write(QByteArray& out, E v) { appendString(out, caseName(v)); }
    static E read(const QJsonValue& v, const QString& path) {
        const QString raw = Codec<QString>::read(v, path);
        if (auto e = caseNamed<E>(raw))
            return *e;
        fail(path, QStringLiteral("unknown value \"%1\"").arg(raw));
    }
};

template <class T>
struct Codec<QList<T>> {
    static void write(QByteArray& out, const QList<T>& list) {
        out += '[';
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += ',';
            Codec<T>::write(out, list[i]);
        }
        out += ']';
    }
    static QList<T> read(const QJsonValue& v, const QString& path);
};

class ObjectWriter {
public:
    explicit ObjectWriter(QByteArray& out) : out_(out) {}

    template <class T>
    void field(const char* key, const T& value) {
        if (!first_)
            out_ += ',';
        first_ = false;
        appendString(out_, QString::fromLatin1(key));
        out_ += ':';
        Codec<T>::write(out_, value);
    }
    // Absent optionals are left out.
    template <class T>
    void field(const char* key, const std::optional<T>& value) {
        if (value)
            field(key, *value);
    }

private:
    QByteArray& out_;
    bool first_ = true;
};

class ObjectReader {
public:
    ObjectReader(QJsonObject object, QString path) : object_(std::move(object)), path_(std::move(path)) {}

    template <class T>
    T required(const char* key) const {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (v.isUndefined())
            fail(pathOf(key), QStringLiteral("missing"));
        if (v.isNull())
            fail(pathOf(key), QStringLiteral("null"));
        return Codec<T>::read(v, pathOf(key));
    }

    template <class T>
    std::optional<T> optional(const char* key) const {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return Codec<T>::read(v, pathOf(key));
    }

private:
    QString pathOf(const char* key) const {
        return path_.isEmpty() ? QString::fromLatin1(key) : path_ + u'.' + QLatin1String(key);
    }

    QJsonObject object_;
    QString path_;
};

template <class T>
QList<T> Codec<QList<T>>::read(const QJsonValue& v, const QString& path) {
    if (!v.isArray())
        fail(path, QStringLiteral("not an array"));
    QList<T> list;
    const auto array = v.toArray();
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString at = path + u'[' + QString::number(i) + u']';
        const QJsonValue element = array.at(i);
        if (element.isNull() || element.isUndefined())
            fail(at, QStringLiteral("null"));
        list.append(Codec<T>::read(element, at));
    }
    return list;
}

// Defined in the class, after the reader and writer it uses: clang takes no out-of-line
// definitions of a constrained partial specialisation's members.
template <Record R>
struct Codec<R> {
    static void write(QByteArray& out, const R& r) {
        out += '{';
        ObjectWriter w(out);
        r.write(w);
        out += '}';
    }
    static R read(const QJsonValue& v, const QString& path) {
        if (!v.isObject())
            fail(path, QStringLiteral("not an object"));
        return R::read(ObjectReader(v.toObject(), path));
    }
};

// The top-level object of a document, or none with a message in *error.
std::optional<QJsonObject> parseObject(const QByteArray& bytes, QString* error);

template <Record R>
QByteArray encode(const R& r) {
    QByteArray out;
    Codec<R>::write(out, r);
    return out;
}

template <Record R>
std::optional<R> decode(const QByteArray& bytes, QString* error = nullptr) {
    const auto object = parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    try {
        return R::read(ObjectReader(*object, QString()));
    } catch (const DecodeError& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

} // namespace json
} // namespace vm

// Declares the JSON coding of a record: write() and read() are defined with the record;
// toJson() and fromJson() come with it.
#define VM_JSON_RECORD(T)                                                                          \
    void write(::vm::json::ObjectWriter& w) const;                                                 \
    static T read(const ::vm::json::ObjectReader& r);                                              \
    QByteArray toJson() const { return ::vm::json::encode(*this); }                                \
    static std::optional<T> fromJson(const QByteArray& bytes, QString* error = nullptr) {          \
        return ::vm::json::decode<T>(bytes, error);                                                \
    }
