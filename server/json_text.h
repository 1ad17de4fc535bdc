#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vm::cloud {

namespace json = boost::json;

// Values (objects, arrays, keys, scalars) one request body may hold: a full save (64 fields) or
// fetch (100 names) needs a few hundred. Checked while the document is built, so a body of
// millions of tiny values costs neither the time nor the memory of building it.
inline constexpr size_t kMaxJsonValues = 4096;

// Request text as a JSON document: doubles read exactly from their text, integers kept as
// int64 only when written as a plain integer token in range. nullopt for malformed text and for
// text of more than kMaxJsonValues values (then *tooMany is set).
std::optional<json::value> parseJson(std::string_view text, json::storage_ptr storage = {}, bool* tooMany = nullptr);

// The first member of an object not among `known`, or nullptr.
const json::key_value_pair* unknownMember(const json::value* v, std::initializer_list<std::string_view> known);

// A member of an object value, or nullptr when `v` is no object or lacks it.
const json::value* member(const json::value* v, std::string_view key);

// Strict request text: valid UTF-8 (no overlong forms, no encoded surrogates) and \u escapes
// only as whole surrogate pairs, so no lone surrogate reaches a stored string.
bool isStrictJsonText(std::string_view text);

// JSON text written directly: strings escaped (quote, backslash, control characters), numbers in
// their shortest exact form.
void appendJsonString(std::string& out, std::string_view utf8);
void appendJsonNumber(std::string& out, double d);
void appendJsonInteger(std::string& out, std::int64_t i);
std::string jsonString(std::string_view utf8);

} // namespace vm::cloud
