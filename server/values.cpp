/*
 * Turns the JSON that clients send into checked records and renders records back into JSON text.
 * New text goes through parseJson and then parseRecord, which checks every field, sorts the fields
 * by name and writes fieldsJson afresh from the parsed values. Stored text comes back through
 * storedRecord, which is more lenient and keeps the text as it is. classifyName reads what a
 * record's name promises, and checkRecordForm needs that result to compare it with the type and
 * fields and to list the owner ids the record claims. An answer is built by renderRecordHead
 * followed by appendRecordTimes, in that order. No state is kept between calls; bad input comes
 * back as an Error, an empty optional, a null pointer or false.
 */
#include "values.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace vm::cloud {

namespace {

// Plain ASCII ranges rather than the library's isalpha, whose answer depends on the locale and
// which is undefined for negative char values. Bytes of a multi-byte UTF-8 character therefore
// match none of these classes.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }

// [first][rest]{0,maxRest}, checked by hand: these run on every request of every loop.
template <typename First, typename Rest>
bool shaped(std::string_view s, size_t maxLen, First first, Rest rest) {
    if (s.empty() || s.size() > maxLen || !first(s[0]))
        return false;
    for (size_t i = 1; i < s.size(); ++i)
        if (!rest(s[i]))
            return false;
    return true;
}

// I, O, 0 and 1 are left out, which leaves 24 letters and 8 digits. Lowercase is absent too, so a
// code must arrive in uppercase.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The value 0 to 63 of a Base64 symbol, or -1 for anything else. '=' also gives -1, so padding in
// the middle of a text is refused as a bad symbol.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Padded standard Base64, written in its canonical form (unused low bits of the last symbol
// cleared, as decoding and encoding again would write it).
bool canonicalBase64(std::string_view s, std::string* out) {
    if (s.size() % 4 != 0)
        return false;
    size_t pad = 0;
    // At most two '=' are taken as padding. A third one stays among the symbols and fails the
    // check below, so when pad is not 0 there are at least two real symbols and symbols - 1 is a
    // valid index.
    while (pad < 2 && pad < s.size() && s[s.size() - 1 - pad] == '=')
        ++pad;
    const size_t symbols = s.size() - pad;
    for (size_t i = 0; i < symbols; ++i)
        if (base64Digit(s[i]) < 0)
            return false;
    out->assign(s);
    if (pad) {
        // One pad keeps 2 bits of the last symbol unused, two pads keep 4.
        const int mask = pad == 1 ? 0x3 : 0xF;
        const int last = base64Digit(s[symbols - 1]);
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        (*out)[symbols - 1] = kAlphabet[last & ~mask];
    }
    return true;
}

// Builds the document like Boost.JSON's own parser, but reads every non-integer number from its
// text with std::from_chars, which rounds exactly.
struct ExactHandler {
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    json::value_stack st;
    // Text of the number being read, which may arrive in parts. Every number callback empties it,
    // otherwise the digits of one number would run into the next.
    std::string number;
    size_t values = 0;
    bool tooMany = false;

    // Counts keys as well as values, and containers when they open: {"a":1} makes 3. Exactly
    // kMaxJsonValues still passes. tooMany is set so that parseJson can tell this stop from a
    // syntax error, since the error code alone would not.
    bool count(json::error_code& ec) {
        if (++values <= kMaxJsonValues)
            return true;
        tooMany = true;
        ec = json::error::extra_data; // any error stops the parser where it is
        return false;
    }

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }
    bool on_object_begin(json::error_code& ec) { return count(ec); }
    bool on_object_end(std::size_t n, json::error_code&) { st.push_object(n); return true; }
    bool on_array_begin(json::error_code& ec) { return count(ec); }
    bool on_array_end(std::size_t n, json::error_code&) { st.push_array(n); return true; }
    bool on_key_part(json::string_view s, std::size_t, json::error_code&) { st.push_chars(s); return true; }
    bool on_key(json::string_view s, std::size_t, json::error_code& ec) { st.push_key(s); return count(ec); }
    bool on_string_part(json::string_view s, std::size_t, json::error_code&) { st.push_chars(s); return true; }
    bool on_string(json::string_view s, std::size_t, json::error_code& ec) { st.push_string(s); return count(ec); }
    bool on_number_part(json::string_view s, json::error_code&) { number.append(s.data(), s.size()); return true; }
    bool on_int64(std::int64_t i, json::string_view, json::error_code& ec) { number.clear(); st.push_int64(i); return count(ec); }
    bool on_uint64(std::uint64_t u, json::string_view, json::error_code& ec) { number.clear(); st.push_uint64(u); return count(ec); }
    bool on_double(double d, json::string_view s, json::error_code& ec) {
        number.append(s.data(), s.size());
        // The parser's own result is the fallback if from_chars cannot read the text.
        double exact = d;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), exact);
        // Out of range: from_chars leaves the value alone; the parser's own infinity stands.
        if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)
            exact = d;
        number.clear();
        st.push_double(exact);
        return count(ec);
    }
    bool on_bool(bool b, json::error_code& ec) { st.push_bool(b); return count(ec); }
    bool on_null(json::error_code& ec) { st.push_null(); return count(ec); }
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }
};

json::parse_options parseOptions() {
    json::parse_options o;
    o.max_depth = 1024; // as deep as the previous parser nested
    return o;
}

void appendRaw(std::string& out, std::string_view s) { out.append(s.data(), s.size()); }

} // namespace

// Dividing as double keeps the milliseconds as a fraction. Results compare only with times counted
// from the same offset, such as the reference seconds the store takes.
double nowReferenceSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

// Lowercase hex is refused rather than converted, because ids are compared byte by byte elsewhere
// (checkRecordForm matches ownerId against the name this way). Only the shape is checked, not the
// version or variant digits.
bool isUuid(std::string_view s) {
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isUpperHex(s[i]))
            return false;
    }
    return true;
}

bool isInviteCode(std::string_view s) {
    if (s.size() != 6)
        return false;
    for (char c : s)
        if (kCodeAlphabet.find(c) == std::string_view::npos)
            return false;
    return true;
}

bool isFieldName(std::string_view s) {
    return shaped(s, 64, isAsciiLetter, [](char c) { return isAsciiLetter(c) || isDigit(c) || c == '_'; });
}

bool isRecordType(std::string_view s) { return isFieldName(s); }

// The first character must be a letter or digit, so a name cannot start with a dot or dash. The
// allowed set holds no quote, backslash or control character, which is what lets renderRecordHead
// copy names without escaping; widening it means escaping there.
bool isRecordName(std::string_view s) {
    const auto alnum = [](char c) { return isAsciiLetter(c) || isDigit(c); };
    return shaped(s, 255, alnum, [&](char c) { return alnum(c) || c == '.' || c == '_' || c == '-'; });
}

// Unlike a record name, an id may also start with '.', '_' or '-', since the same test serves the
// first and the later characters.
bool isSubscriptionId(std::string_view s) {
    const auto ok = [](char c) { return isAsciiLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '-'; };
    return shaped(s, 128, ok, ok);
}

// These words are written into stored text and read back by parseTypedValue, so both must know the
// same set. Changing one here would make storedRecord skip fields already written.
std::string_view typeName(TypedValue::Type t) {
    switch (t) {
    case TypedValue::Type::String: return "string";
    case TypedValue::Type::Int64: return "int64";
    case TypedValue::Type::Double: return "double";
    case TypedValue::Type::Date: return "date";
    case TypedValue::Type::Bytes: return "bytes";
    case TypedValue::Type::Asset: return "asset";
    }
    return "string";
}

// A binary search, so fields must be in byte order of their names with no name twice; parseRecord
// and storedRecord fill it from sortedMembers for this reason. Null if there is no such field. The
// pointer goes into this record and ends with any change to its fields.
const TypedValue* Record::field(std::string_view key) const {
    const auto it = std::lower_bound(fields.begin(), fields.end(), key,
                                     [](const Field& f, std::string_view k) { return f.name < k; });
    return it != fields.end() && it->name == key ? &it->value : nullptr;
}

// The whole text must be one JSON document. write_some is told that no more input follows, so a
// text cut short is an error, and n below the text's size means something stood after the
// document. tooMany, if given, is set on success and failure alike.
std::optional<json::value> parseJson(std::string_view text, json::storage_ptr storage, bool* tooMany) {
    json::basic_parser<ExactHandler> p(parseOptions());
    // The stack must get its storage before the first token, as the values built on it are
    // allocated there.
    p.handler().st.reset(std::move(storage));
    json::error_code ec;
    const size_t n = p.write_some(false, text.data(), text.size(), ec);
    if (tooMany)
        *tooMany = p.handler().tooMany;
    if (ec || n != text.size() || !p.done())
        return std::nullopt;
    return p.handler().st.release();
}

// The first member whose name is not in known, so that a misspelled one is refused instead of
// ignored. Null also for a missing value or one that is no object, so callers check for an object
// first. The pointer is valid as long as v is.
const json::key_value_pair* unknownMember(const json::value* v, std::initializer_list<std::string_view> known) {
    const json::object* o = v ? v->if_object() : nullptr;
    if (!o)
        return nullptr;
    for (const json::key_value_pair& kv : *o) {
        const std::string_view key(kv.key().data(), kv.key().size());
        if (std::find(known.begin(), known.end(), key) == known.end())
            return &kv;
    }
    return nullptr;
}

// Null if v is null, is no object or lacks the key, so lookups can be chained without a check in
// between. A member that is present with the JSON value null gives a pointer, not null.
const json::value* member(const json::value* v, std::string_view key) {
    const json::object* o = v ? v->if_object() : nullptr;
    return o ? o->if_contains(json::string_view(key.data(), key.size())) : nullptr;
}

// Copies runs of ordinary characters in one go and stops only at a quote, a backslash or a control
// character. For a, newline, b it copies "a", writes \n, then copies "b" after the loop. Bytes
// from 0x80 up pass unchanged, so s must already be valid UTF-8 for the output to be valid JSON.
void appendJsonString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + s.size() + 2);
    out.push_back('"');
    size_t plain = 0; // start of the run not yet copied
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        out.push_back('\\');
        switch (c) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '\b': out.push_back('b'); break;
        case '\f': out.push_back('f'); break;
        case '\n': out.push_back('n'); break;
        case '\r': out.push_back('r'); break;
        case '\t': out.push_back('t'); break;
        default:
            out.append("u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(s.data() + plain, s.size() - plain);
    out.push_back('"');
}

std::string jsonString(std::string_view s) {
    std::string out;
    appendJsonString(out, s);
    return out;
}

// to_chars without a precision writes the shortest text that reads back as the same double, at
// most 24 characters, so the buffer cannot run out. d must be finite: JSON has no form for
// infinity or NaN, and parseTypedValue refuses them in fields.
void appendJsonNumber(std::string& out, double d) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

// The longest value, -2^63, takes 20 characters with its sign, so 24 are enough and the result
// code needs no check.
void appendJsonInteger(std::string& out, std::int64_t i) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, r.ptr);
}

// The inverse of parseTypedValue. A double of 1.0 is written as 1, without a fraction; the type
// beside it keeps it a double, and parseTypedValue accepts an integer token there.
void appendTypedValue(std::string& out, const TypedValue& v) {
    out.append("{\"type\":\"");
    appendRaw(out, typeName(v.type));
    out.append("\",\"value\":");
    switch (v.type) {
    case TypedValue::Type::Int64: appendJsonInteger(out, v.integer); break;
    case TypedValue::Type::Double:
    case TypedValue::Type::Date: appendJsonNumber(out, v.number); break;
    case TypedValue::Type::Bytes:
    case TypedValue::Type::Asset:
        // Canonical Base64 needs no escaping.
        out.push_back('"');
        out.append(v.text);
        out.push_back('"');
        break;
    case TypedValue::Type::String: appendJsonString(out, v.text); break;
    }
    out.push_back('}');
}

std::string publicCreatorId(std::string_view accountHash) {
    // Stable per account, equal for records of one account, and no use for anything else.
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The fixed prefix makes the result differ from a plain SHA-256 of the same hash. Changing it,
    // or the 16 bytes kept below (32 hex digits), would give every account a new creator id.
    h.addData(QByteArrayView("velmarin-creator:"));
    h.addData(QByteArrayView(accountHash.data(), qsizetype(accountHash.size())));
    return h.resultView().first(16).toByteArray().toHex().toStdString();
}

// Returns an unfinished object: it ends with a comma, and appendRecordTimes must add the times and
// the closing brace. creatorId is copied without escaping, so it must be plain text such as the
// hex from publicCreatorId.
std::string renderRecordHead(const Record& r, std::string_view creatorId) {
    std::string out;
    // Room for the times, so the writer's append does not move the text.
    out.reserve(r.fieldsJson.size() + r.name.size() + r.type.size() + creatorId.size() + 128);
    out.append("{\"recordType\":\"");
    out.append(r.type); // checked names need no escaping
    out.append("\",\"recordName\":\"");
    out.append(r.name);
    out.append("\",\"fields\":");
    out.append(r.fieldsJson);
    out.append(",\"creator\":\"");
    appendRaw(out, creatorId);
    out.append("\",");
    return out;
}

// Completes what renderRecordHead began and may be called once per head, since it closes the
// object.
void appendRecordTimes(std::string& head, double created, double modified) {
    head.append("\"created\":");
    appendJsonNumber(head, created);
    head.append(",\"modified\":");
    appendJsonNumber(head, modified);
    head.push_back('}');
}

// Checks one {"type", "value"} object and copies its value out, so the result does not depend on
// the document. With queryable set, bytes and assets are refused, as for a value to filter by. A
// type that is missing or no string matches none of the branches and ends as an unknown type.
std::variant<TypedValue, Error> parseTypedValue(const json::value* v, bool queryable) {
    if (!v || !v->is_object())
        return Error::invalid("a field value must be an object {\"type\", \"value\"}");
    // Client text quoted in a reason is cut, here to 64 characters, so a huge name does not come
    // back in the answer.
    if (const auto* extra = unknownMember(v, {"type", "value"}))
        return Error::invalid(QStringLiteral("a field value has no member \"%1\"").arg(qs(extra->key()).left(64)));
    const json::value* typeValue = member(v, "type");
    const json::value* value = member(v, "value");
    const std::string_view type = typeValue && typeValue->is_string() ? std::string_view(typeValue->get_string())
                                                                       : std::string_view();
    TypedValue out;
    if (type == "string") {
        if (!value || !value->is_string())
            return Error::invalid("a string value must be a JSON string");
        out.type = TypedValue::Type::String;
        out.text = std::string_view(value->get_string());
        return out;
    }
    if (type == "int64") {
        // Only a plain integer token in range parses as int64; a fraction, an exponent or a
        // value beyond 64 bits comes out as another kind and is refused rather than rounded.
        if (!value || !value->is_int64())
            return Error::invalid("an int64 value must be a JSON integer from -2^63 to 2^63-1, "
                                  "without fraction or exponent");
        out.type = TypedValue::Type::Int64;
        out.integer = value->get_int64();
        return out;
    }
    if (type == "double" || type == "date") {
        // Integer tokens are accepted and converted, so 3 is a valid double. A number beyond the
        // range of a double, such as 1e400, was parsed as infinity and is refused here.
        if (!value || !value->is_number() || !std::isfinite(value->to_number<double>()))
            return Error::invalid(QStringLiteral("a %1 value must be a finite JSON number").arg(qs(type)));
        out.type = type == "date" ? TypedValue::Type::Date : TypedValue::Type::Double;
        out.number = value->to_number<double>();
        return out;
    }
    if (type == "bytes" || type == "asset") {
        if (queryable)
            return Error::invalid("only string, int64, double and date values can be queried");
        // Stores the canonical form and not the client's spelling, which is also why
        // appendTypedValue can write it without escaping.
        if (!value || !value->is_string() || !canonicalBase64(value->get_string(), &out.text))
            return Error::invalid(QStringLiteral("a %1 value must be padded Base64").arg(qs(type)));
        out.type = type == "asset" ? TypedValue::Type::Asset : TypedValue::Type::Bytes;
        return out;
    }
    return Error::invalid(QStringLiteral("unknown field type \"%1\"").arg(qs(type).left(32)));
}

// Types must match first: int64 1 and double 1 are different values. Bytes and assets are never
// equal, not even to themselves; storedRecord empties their text, so a comparison would find
// unrelated ones alike.
bool sameTypedValue(const TypedValue& a, const TypedValue& b) {
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case TypedValue::Type::Int64: return a.integer == b.integer;
    case TypedValue::Type::Double:
    case TypedValue::Type::Date: return a.number == b.number;
    case TypedValue::Type::String: return a.text == b.text;
    default: return false;
    }
}

// Values that sameTypedValue calls equal get equal keys. The prefix keeps the types apart: the
// string "5" gives s:5, the integer i:5, the double do:5 and the date da:5. Bytes and assets have
// no key and give an empty string.
std::string typedValueKey(const TypedValue& typed) {
    std::string key;
    switch (typed.type) {
    case TypedValue::Type::String:
        key.reserve(typed.text.size() + 2);
        key.append("s:");
        key.append(typed.text);
        break;
    case TypedValue::Type::Int64:
        key.append("i:");
        appendJsonInteger(key, typed.integer);
        break;
    case TypedValue::Type::Double:
    case TypedValue::Type::Date:
        // The shortest exact form names every double; -0 equals 0.
        key.append(typed.type == TypedValue::Type::Date ? "da:" : "do:");
        appendJsonNumber(key, typed.number == 0 ? 0.0 : typed.number);
        break;
    default: break;
    }
    return key;
}

bool isStrictJsonText(std::string_view t) {
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    const size_t n = t.size();
    // Reads four hex digits at position at, in either case. False if fewer than four bytes are
    // left, so callers need not check the length themselves.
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
        // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only start an overlong form,
        // and nothing valid starts above 0xF4. The mask keeps the payload bits of the first byte.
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
        // Refuses what the first byte alone does not show: overlong forms (E0 80 80 decodes to 0),
        // encoded surrogates (ED A0 80 is U+D800) and code points above U+10FFFF (F4 90 80 80 is
        // U+110000).
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(len);
    }
    return true;
}

namespace {

// Writes the fields that keep accepts as one JSON object, in the order of r.fields, so the same
// fields always give the same text.
template <typename Keep>
std::string renderSomeFields(const Record& r, Keep keep) {
    // Only an estimate to spare reallocations: it counts the skipped fields too, and strings with
    // many escapes can outgrow it, in which case the string simply grows.
    size_t size = 2;
    for (const Field& f : r.fields)
        size += f.name.size() + f.value.text.size() + 48;
    std::string out;
    out.reserve(size);
    out.push_back('{');
    for (const Field& f : r.fields) {
        if (!keep(f))
            continue;
        // More than the opening brace means a field was already written. The loop position would
        // not do, as the first fields may have been skipped.
        if (out.size() > 1)
            out.push_back(',');
        out.push_back('"');
        out.append(f.name); // checked field names need no escaping
        out.append("\":");
        appendTypedValue(out, f.value);
    }
    out.push_back('}');
    return out;
}

// Needs the full text of every value. Do not call it on a record from storedRecord, whose bytes
// and assets have been emptied: they would be rendered as empty values.
void renderFields(Record& r) { r.fieldsJson = renderSomeFields(r, [](const Field&) { return true; }); }

// Fields in name order; of a name given twice, the last one counts.
std::vector<const json::key_value_pair*> sortedMembers(const json::object& o) {
    std::vector<const json::key_value_pair*> members;
    members.reserve(o.size());
    for (const auto& kv : o)
        members.push_back(&kv);
    // The sort must be stable: equal names stay in the order the object holds them, so overwriting
    // the back below leaves the last one. With b=1, a=2, b=3 the result is a=2, b=3. The pointers
    // lead into o, which must outlive them.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto* a, const auto* b) { return a->key() < b->key(); });
    std::vector<const json::key_value_pair*> unique;
    unique.reserve(members.size());
    for (const auto* m : members) {
        if (!unique.empty() && unique.back()->key() == m->key())
            unique.back() = m;
        else
            unique.push_back(m);
    }
    return unique;
}

} // namespace

// Stops at the first fault. The resulting fieldsJson is rendered from the checked values and not
// copied from the client, so it has sorted names and canonical Base64. creator, created and
// modified are accepted but not read: a client cannot set them this way.
std::variant<Record, Error> parseRecord(const json::value* v) {
    if (!v || !v->is_object())
        return Error::invalid("\"record\" must be an object");
    // What an answer adds (creator, times) may come back; anything else is no part of a record.
    if (const auto* extra = unknownMember(v, {"recordType", "recordName", "fields", "creator", "created", "modified"}))
        return Error::invalid(QStringLiteral("a record has no member \"%1\"").arg(qs(extra->key()).left(64)));
    const json::value* type = member(v, "recordType");
    const json::value* name = member(v, "recordName");
    Record r;
    if (!type || !type->is_string() || !isRecordType(type->get_string()))
        return Error::invalid("recordType is missing or outside [A-Za-z][A-Za-z0-9_]{0,63}");
    if (!name || !name->is_string() || !isRecordName(name->get_string()))
        return Error::invalid("recordName is missing or outside [A-Za-z0-9][A-Za-z0-9._-]{0,254}");
    r.type = std::string_view(type->get_string());
    r.name = std::string_view(name->get_string());
    const json::value* fields = member(v, "fields");
    if (!fields || !fields->is_object())
        return Error::invalid("\"fields\" must be an object");
    const auto members = sortedMembers(fields->get_object());
    if (members.size() > size_t(kMaxFields))
        return Error::invalid(QStringLiteral("at most %1 fields").arg(kMaxFields));
    // Counts decoded sizes of all fields except assets, which have a limit of their own. Each
    // number or date counts as 8 bytes; field names are not counted.
    qsizetype plainBytes = 0;
    r.fields.reserve(members.size());
    for (const json::key_value_pair* m : members) {
        const std::string_view key(m->key().data(), m->key().size());
        if (!isFieldName(key))
            return Error::invalid(QStringLiteral("field name \"%1\" is outside [A-Za-z][A-Za-z0-9_]{0,63}")
                                      .arg(qs(key).left(64)));
        auto parsed = parseTypedValue(&m->value(), false);
        if (auto* e = std::get_if<Error>(&parsed)) {
            e->reason = QStringLiteral("field \"%1\": %2").arg(qs(key), e->reason);
            return *e;
        }
        TypedValue& typed = std::get<TypedValue>(parsed);
        switch (typed.type) {
        case TypedValue::Type::Asset:
            // Four symbols count as three bytes, padding included, so the result can be up to 2
            // above the true size: "QQ==" counts as 3 but holds 1. The + 2 keeps padding from
            // pushing an asset of just the allowed size over the limit.
            if (qsizetype(typed.text.size()) / 4 * 3 > kMaxAssetBytes + 2)
                return Error{Code::InvalidArguments, "an asset is larger than 20 MiB", 0, 413};
            break;
        case TypedValue::Type::Bytes: plainBytes += qsizetype(typed.text.size()) / 4 * 3; break;
        case TypedValue::Type::String: plainBytes += qsizetype(typed.text.size()); break;
        default: plainBytes += 8;
        }
        r.fields.push_back({std::string(key), std::move(typed)});
    }
    if (plainBytes > kMaxPlainFieldBytes)
        return Error{Code::InvalidArguments, "the record's fields (assets aside) exceed 1 MiB", 0, 413};
    renderFields(r);
    return r;
}

// Whether a field stays in the row when the record's text goes to a blob. Numbers and dates leave
// text empty, so the length limit only concerns strings; a longer string is still stored but
// cannot be found by its value.
bool findableField(const Field& f) {
    return f.value.queryable() && f.value.text.size() <= kMaxFilterValueBytes;
}

std::string renderQueryableFields(const Record& r) { return renderSomeFields(r, findableField); }

// Builds a record from text this service wrote earlier. Type and name are taken as given, and only
// text that is not a JSON object makes it fail.
std::optional<Record> storedRecord(std::string type, std::string name, std::string fieldsJson) {
    const auto doc = parseJson(fieldsJson);
    if (!doc || !doc->is_object())
        return std::nullopt;
    Record r;
    r.type = std::move(type);
    r.name = std::move(name);
    for (const json::key_value_pair* m : sortedMembers(doc->get_object())) {
        auto parsed = parseTypedValue(&m->value(), false);
        TypedValue* typed = std::get_if<TypedValue>(&parsed);
        if (!typed)
            continue; // never written by this service; it stays in the text clients get
        // The data stays in fieldsJson, so holding it here as well would double the memory for
        // every photo. The field itself remains, with its type.
        if (!typed->queryable())
            release(typed->text);
        r.fields.push_back({std::string(m->key()), std::move(*typed)});
    }
    // fieldsJson is moved only now, since parsing above still read it.
    r.fieldsJson = std::move(fieldsJson);
    return r;
}

// Splits a name at its first dash and, if the part before it is one of the known prefixes,
// requires the rest to fit that prefix. Names without a dash or with another prefix are free and
// give an untouched NameForm. For example join-ABC234-3 gives Join with code ABC234 and slot 3,
// while join-ABC234-7 is an error.
std::variant<NameForm, Error> classifyName(std::string_view name) {
    static constexpr std::string_view prefixes[] = {"outbox", "receipts", "photo", "diag",
                                                    "invite", "join", "approval", "decline"};
    NameForm f;
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos)
        return f;
    const std::string_view prefix = name.substr(0, dash);
    if (std::find(std::begin(prefixes), std::end(prefixes), prefix) == std::end(prefixes))
        return f;
    const std::string_view rest = name.substr(dash + 1);
    const auto bad = [&](const char* form) {
        return Error::invalid(QStringLiteral("a record named %1-… must be named %2").arg(qs(prefix), QLatin1String(form)));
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
    f.code = rest.substr(0, 6);
    if (!isInviteCode(f.code))
        return bad("PREFIX-CODE… with an invite code");
    const std::string_view tail = rest.substr(std::min<size_t>(6, rest.size()));
    if (prefix == "invite" || prefix == "approval") {
        if (!tail.empty())
            return bad("PREFIX-CODE");
        f.kind = prefix == "invite" ? NameForm::Invite : NameForm::Approval;
        return f;
    }
    if (prefix == "join") {
        if (tail.size() != 2 || tail[0] != '-' || tail[1] < '0' || tail[1] > '4')
            return bad("join-CODE-n, n from 0 to 4");
        f.kind = NameForm::Join;
        f.slot = tail[1] - '0';
        return f;
    }
    // Only decline is left here. A prefix added to the table without a branch of its own above
    // would be checked as a decline. The dash after the code is not part of the UUID, hence
    // substr(1).
    if (tail.empty() || tail[0] != '-' || !isUuid(tail.substr(1)))
        return bad("decline-CODE-UUID");
    f.kind = NameForm::Decline;
    f.ownerId = tail.substr(1);
    return f;
}

// Null both for a missing field and for one of another type, so callers treat an ownerId of type
// int64 like none at all. The pointer goes into r.
const std::string* stringField(const Record& r, std::string_view key) {
    const TypedValue* v = r.field(key);
    return v && v->type == TypedValue::Type::String ? &v->text : nullptr;
}

// Expects form to be what classifyName made of r.name. Name and type are tied both ways: a photo-…
// name needs the type Photo, and the type Photo needs such a name. On success it returns the owner
// ids the record claims, without duplicates; the list may be empty.
std::variant<std::vector<std::string>, Error> checkRecordForm(const Record& r, const NameForm& form) {
    static constexpr std::pair<std::string_view, NameForm::Kind> typeKind[] = {
        {"Photo", NameForm::Photo}, {"Invite", NameForm::Invite}, {"Join", NameForm::Join},
        {"Approval", NameForm::Approval}, {"Decline", NameForm::Decline}};
    const auto needType = [&](std::string_view type) -> std::optional<Error> {
        if (r.type != type)
            return Error::invalid(QStringLiteral("a record named %1 must be of type %2").arg(qs(r.name), qs(type)));
        return std::nullopt;
    };
    const auto needUuidField = [&](std::string_view key) -> std::variant<std::string, Error> {
        const std::string* v = stringField(r, key);
        if (!v || !isUuid(*v))
            return Error::invalid(QStringLiteral("a %1 record needs a string field \"%2\" holding an uppercase UUID")
                                      .arg(qs(r.type), qs(key)));
        return *v;
    };

    // Types that belong to a name form may not appear under another name.
    if (r.type == "Outbox" && form.kind != NameForm::Outbox && form.kind != NameForm::Receipts)
        return Error::invalid("an Outbox record must be named outbox-UUID or receipts-UUID");
    for (const auto& [type, kind] : typeKind)
        if (r.type == type && kind != form.kind)
            return Error::invalid(QStringLiteral("a %1 record has a name outside its form").arg(qs(r.type)));

    std::vector<std::string> claims;
    const std::string* ownerField = stringField(r, "ownerId");
    switch (form.kind) {
    case NameForm::Outbox:
    case NameForm::Receipts:
    case NameForm::Photo: {
        if (auto e = needType(form.kind == NameForm::Photo ? "Photo" : "Outbox"))
            return *e;
        // A receipts record carries UUID.receipts in its ownerId field but claims the bare UUID,
        // so it belongs to the same owner as outbox-UUID. Nothing is left to add for these three
        // forms, so they return at once.
        const std::string want = form.kind == NameForm::Receipts ? form.ownerId + ".receipts" : form.ownerId;
        if (!ownerField || *ownerField != want)
            return Error::invalid(QStringLiteral("\"ownerId\" must be the string \"%1\"").arg(qs(want)));
        claims.push_back(form.ownerId);
        return claims;
    }
    // Any type without a name form of its own may be used here. The UUID in the name is claimed
    // even if the record has no ownerId; a different one in ownerId is claimed as well, further
    // down.
    case NameForm::Diag:
        claims.push_back(form.ownerId);
        break;
    case NameForm::Invite:
    case NameForm::Join: {
        if (auto e = needType(form.kind == NameForm::Invite ? "Invite" : "Join"))
            return *e;
        auto id = needUuidField(form.kind == NameForm::Invite ? "inviterId" : "joinerId");
        if (auto* e = std::get_if<Error>(&id))
            return *e;
        claims.push_back(std::get<std::string>(std::move(id)));
        break;
    }
    // The joinerId must be valid but is not claimed, and neither is the UUID in a decline's name.
    // Such records claim an id only through an ownerId field, below.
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
    // Stricter than the general rule that follows: the bare UUID is required, so neither a missing
    // owner nor one ending in .receipts is accepted.
    if (r.type == "Metric") {
        if (!ownerField || !isUuid(*ownerField))
            return Error::invalid("a Metric record needs a string field \"ownerId\" holding an uppercase UUID");
    }
    // Any other record that names an owner claims it, so nobody can write in another's name.
    if (ownerField) {
        std::string_view id = *ownerField;
        constexpr std::string_view receipts = ".receipts";
        // UUID.receipts counts as the UUID, so the suffix is no way around the claim. An ownerId
        // that is still no UUID adds no claim and is no error. The search avoids a second entry,
        // as for a diag record whose ownerId repeats its name.
        if (id.size() >= receipts.size() && id.substr(id.size() - receipts.size()) == receipts)
            id.remove_suffix(receipts.size());
        if (isUuid(id) && std::find(claims.begin(), claims.end(), id) == claims.end())
            claims.emplace_back(id);
    }
    return claims;
}

// The reason is escaped because it can quote field names and types sent by the client. retryAfter
// appears only for codes that carry it, so clients must not expect it in every error.
std::string Error::json() const {
    std::string out = "{\"code\":";
    appendJsonInteger(out, int(code));
    out.append(",\"reason\":");
    appendJsonString(out, reason.toStdString());
    if (carriesRetryAfter(code)) {
        out.append(",\"retryAfter\":");
        appendJsonNumber(out, retryAfter);
    }
    out.push_back('}');
    return out;
}

} // namespace vm::cloud
