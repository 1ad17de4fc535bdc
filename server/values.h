#pragma once

#include "errors.h"

#include <QString>
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vm::cloud {

namespace json = boost::json;

inline constexpr qsizetype kMaxBodyBytes = 32 * 1024 * 1024;
inline constexpr qsizetype kMaxAssetBytes = 20 * 1024 * 1024;
inline constexpr qsizetype kMaxPlainFieldBytes = 1024 * 1024; // all non-asset fields of a record
inline constexpr int kMaxFields = 64;
inline constexpr int kMaxBatch = 100;
inline constexpr int kMaxPage = 100;
// Values (objects, arrays, keys, scalars) one request body may hold: a full save (64 fields) or
// fetch (100 names) needs a few hundred. Checked while the document is built, so a body of
// millions of tiny values costs neither the time nor the memory of building it.
inline constexpr size_t kMaxJsonValues = 4096;
// A string value a query or subscription filter may compare: longer ones are never kept where
// queries look.
inline constexpr size_t kMaxFilterValueBytes = 1024;

// Seconds since 2001-01-01 00:00:00 UTC, the date form every client speaks.
double nowReferenceSeconds();

bool isUuid(std::string_view s);        // uppercase 8-4-4-4-12 hex
bool isInviteCode(std::string_view s);  // six symbols of the invite alphabet
bool isFieldName(std::string_view s);
bool isRecordType(std::string_view s);
bool isRecordName(std::string_view s);
bool isSubscriptionId(std::string_view s);

// A field value {"type", "value"} in canonical form.
struct TypedValue {
    enum class Type : std::uint8_t { String, Int64, Double, Date, Bytes, Asset };
    Type type = Type::String;
    std::string text;      // string: the text; bytes, asset: canonical Base64 (empty once stored)
    std::int64_t integer = 0;
    double number = 0;     // double, date

    bool queryable() const { return type <= Type::Date; }
};
std::string_view typeName(TypedValue::Type t);

struct Field {
    std::string name;
    TypedValue value;
};

struct Record {
    std::string type;
    std::string name;
    // Sorted by name. Once the record is stored, bytes and asset values keep only their type:
    // their text lives on in fieldsJson / the rendered answer, and nothing compares them.
    std::vector<Field> fields;
    std::string fieldsJson; // the fields object as stored and as clients get it
    double created = 0;
    double modified = 0;
    std::string creator; // account hash; never sent to clients

    const TypedValue* field(std::string_view key) const;
};

// Request text as a JSON document: doubles read exactly from their text, integers kept as
// int64 only when written as a plain integer token in range. nullopt for malformed text and for
// text of more than kMaxJsonValues values (then *tooMany is set).
std::optional<json::value> parseJson(std::string_view text, json::storage_ptr storage = {}, bool* tooMany = nullptr);

// The first member of an object not among `known`, or nullptr.
const json::key_value_pair* unknownMember(const json::value* v, std::initializer_list<std::string_view> known);

// A member of an object value, or nullptr when `v` is no object or lacks it.
const json::value* member(const json::value* v, std::string_view key);

// A record of a save request: checks names, field names, types, values and sizes and returns the
// record with every value in canonical form and its fields rendered.
std::variant<Record, Error> parseRecord(const json::value* v);

// The fields a query can find (string, int64, double, date; strings of at most
// kMaxFilterValueBytes), rendered like fieldsJson.
std::string renderQueryableFields(const Record& r);
bool findableField(const Field& f);

// The fields of a stored record (rendered by this service), trusted as they are.
std::optional<Record> storedRecord(std::string type, std::string name, std::string fieldsJson);

// A typed value {"type", "value"} in canonical form; `queryable` limits the types to those an
// equality filter may use.
std::variant<TypedValue, Error> parseTypedValue(const json::value* v, bool queryable);

// Equality of two canonical typed values as an equality filter sees it (same type, same value;
// numbers compared as numbers, never through rounded text).
bool sameTypedValue(const TypedValue& a, const TypedValue& b);
// A text key of a queryable typed value: equal keys exactly when sameTypedValue; empty for the
// types a filter cannot use.
std::string typedValueKey(const TypedValue& typed);

// Strict request text: valid UTF-8 (no overlong forms, no encoded surrogates) and \u escapes
// only as whole surrogate pairs, so no lone surrogate reaches a stored string.
bool isStrictJsonText(std::string_view text);

// JSON text written directly: strings escaped (quote, backslash, control characters), numbers in
// their shortest exact form.
void appendJsonString(std::string& out, std::string_view utf8);
void appendJsonNumber(std::string& out, double d);
void appendJsonInteger(std::string& out, std::int64_t i);
void appendTypedValue(std::string& out, const TypedValue& v);
std::string jsonString(std::string_view utf8);

// The creator as readers see it (never the account hash itself).
std::string publicCreatorId(std::string_view accountHash);

// A record's answer JSON up to its times: {"recordType","recordName","fields","creator", — the
// writer adds the times once it knows them (appendRecordTimes).
std::string renderRecordHead(const Record& r, std::string_view creatorId);
void appendRecordTimes(std::string& head, double created, double modified);

// What a record name says about the record: its kind and the ids it carries.
struct NameForm {
    enum Kind { Plain, Outbox, Receipts, Photo, Diag, Invite, Join, Approval, Decline } kind = Plain;
    std::string ownerId; // outbox/receipts/photo/diag: the owner; decline: the declined joiner
    std::string code;    // pairing records
    int slot = -1;       // join
    bool isPairing() const { return kind == Invite || kind == Join || kind == Approval || kind == Decline; }
};

std::variant<NameForm, Error> classifyName(std::string_view name);

// The checks a record must pass against its own name: type and required fields. Returns the
// owner ids the record uses (claims), or an error.
std::variant<std::vector<std::string>, Error> checkRecordForm(const Record& r, const NameForm& form);

// A string field of a record, or nullptr when absent or of another type.
const std::string* stringField(const Record& r, std::string_view key);

// Frees a string's buffer: assigning an empty string or clear() keeps its capacity.
inline void release(std::string& s) { std::string().swap(s); }

inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

} // namespace vm::cloud
