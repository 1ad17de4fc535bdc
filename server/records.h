#pragma once

#include "errors.h"
#include "json_text.h"
#include "string_helpers.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vm::cloud {

inline constexpr qsizetype kMaxAssetBytes = 20 * 1024 * 1024;
inline constexpr qsizetype kMaxPlainFieldBytes = 1024 * 1024; // all non-asset fields of a record
inline constexpr int kMaxFields = 64;
// A string value a query or subscription filter may compare: longer ones are never kept where
// queries look.
inline constexpr size_t kMaxFilterValueBytes = 1024;

// Seconds since 2001-01-01 00:00:00 UTC, the date form every client speaks.
double nowReferenceSeconds();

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

// {"type", "value"} as JSON text.
void appendTypedValue(std::string& out, const TypedValue& v);

// The creator as readers see it (never the account hash itself).
std::string publicCreatorId(std::string_view accountHash);

// A record's answer JSON up to its times: {"recordType","recordName","fields","creator", — the
// writer adds the times once it knows them (appendRecordTimes).
std::string renderRecordHead(const Record& r, std::string_view creatorId);
void appendRecordTimes(std::string& head, double created, double modified);

// A string field of a record, or nullptr when absent or of another type.
const std::string* stringField(const Record& r, std::string_view key);

} // namespace vm::cloud
