/*
 * Turns client JSON into checked records and writes records back as JSON text. parseRecord checks
 * the names, sorts the fields, runs each value through parseTypedValue and renders fieldsJson from
 * the result; storedRecord rebuilds a record from such text but keeps the text as it is. An answer
 * is written in two steps, renderRecordHead and then appendRecordTimes, which closes the object.
 * Lookups by name depend on `fields` being sorted and free of duplicates, which sortedMembers
 * provides for both ways in.
 */
#include "records.h"

#include "names.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace vm::cloud {

namespace {

// Gives a symbol's 6-bit value, or -1 for anything outside the alphabet. '=' gives -1 too, so
// padding anywhere but at the end is refused.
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
    // An empty string passes and stays empty.
    if (s.size() % 4 != 0)
        return false;
    size_t pad = 0;
    // Stops at two pads, so in "====" the other two count as symbols and fail the check below.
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
        // With a pad present the length is at least 4, so there are at least two symbols and this
        // index is valid. "QR==" shows the effect: R is 17, clearing its low 4 bits gives 16, and
        // the result is "QQ==".
        const int last = base64Digit(s[symbols - 1]);
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        (*out)[symbols - 1] = kAlphabet[last & ~mask];
    }
    return true;
}

void appendRaw(std::string& out, std::string_view s) { out.append(s.data(), s.size()); }

} // namespace

double nowReferenceSeconds() {
    // Milliseconds survive as a fraction: a clock at 978307201500 ms gives 1.5. Times before the
    // offset come out negative.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

// These are the same names that parseTypedValue accepts, so a value written with them can be read
// back.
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

// A binary search, so `fields` must be in ascending name order. Returns null when the name is
// absent; the pointer leads into this record and goes stale when its fields change.
const TypedValue* Record::field(std::string_view key) const {
    const auto it = std::lower_bound(fields.begin(), fields.end(), key,
                                     [](const Field& f, std::string_view k) { return f.name < k; });
    return it != fields.end() && it->name == key ? &it->value : nullptr;
}

// Writes the {"type","value"} form that parseTypedValue reads. Only strings are escaped; the text
// of bytes and assets must already have passed canonicalBase64.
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
    // The prefix is hashed along with the account hash, so the id differs from a plain digest of
    // that hash.
    h.addData(QByteArrayView("velmarin-creator:"));
    h.addData(QByteArrayView(accountHash.data(), qsizetype(accountHash.size())));
    // Half of the 32-byte digest is kept, which makes 32 hex digits.
    return h.resultView().first(16).toByteArray().toHex().toStdString();
}

// The result is an unfinished object that ends in a comma; it becomes valid JSON only once
// appendRecordTimes has been called on it. Type and name go in unescaped, so they must have passed
// the name checks.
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

// Completes the text from renderRecordHead: it relies on the trailing comma there and adds the
// closing brace, so it must be called once per head.
void appendRecordTimes(std::string& head, double created, double modified) {
    head.append("\"created\":");
    appendJsonNumber(head, created);
    head.append(",\"modified\":");
    appendJsonNumber(head, modified);
    head.push_back('}');
}

// Reads one field value, or one query value when `queryable` is set, which refuses bytes and
// assets. Failures come back as an Error whose reason can be shown to the client, with quoted
// input cut short.
std::variant<TypedValue, Error> parseTypedValue(const json::value* v, bool queryable) {
    if (!v || !v->is_object())
        return Error::invalid("a field value must be an object {\"type\", \"value\"}");
    if (const auto* extra = unknownMember(v, {"type", "value"}))
        return Error::invalid(QStringLiteral("a field value has no member \"%1\"").arg(qs(extra->key()).left(64)));
    const json::value* typeValue = member(v, "type");
    const json::value* value = member(v, "value");
    // A missing type, or one that is not a string, becomes an empty view, matches no branch and
    // ends in the unknown type error.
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
        // Integer tokens count as numbers too, so 3 is accepted and kept as 3.0.
        if (!value || !value->is_number() || !std::isfinite(value->to_number<double>()))
            return Error::invalid(QStringLiteral("a %1 value must be a finite JSON number").arg(qs(type)));
        out.type = type == "date" ? TypedValue::Type::Date : TypedValue::Type::Double;
        out.number = value->to_number<double>();
        return out;
    }
    if (type == "bytes" || type == "asset") {
        if (queryable)
            return Error::invalid("only string, int64, double and date values can be queried");
        // The canonical form goes straight into out.text, so two spellings of the same bytes are
        // kept as one.
        if (!value || !value->is_string() || !canonicalBase64(value->get_string(), &out.text))
            return Error::invalid(QStringLiteral("a %1 value must be padded Base64").arg(qs(type)));
        out.type = type == "asset" ? TypedValue::Type::Asset : TypedValue::Type::Bytes;
        return out;
    }
    return Error::invalid(QStringLiteral("unknown field type \"%1\"").arg(qs(type).left(32)));
}

// Types must match first: int64 1 and double 1 are different. Bytes and assets are never the same,
// not even as themselves, because they fall to the default.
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

// Builds a text key that agrees with sameTypedValue for queryable values. The prefix keeps types
// apart: the string 5 gives "s:5" and the integer 5 gives "i:5". Bytes and assets give an empty
// key.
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
namespace {

// Writes the fields that `keep` accepts as one JSON object, in the order they have in the record.
template <typename Keep>
std::string renderSomeFields(const Record& r, Keep keep) {
    // An estimate to avoid regrowth: 2 for the braces, then per field its name, its text and 48
    // for the type, punctuation and a number. Escaping may exceed it, and the string then simply
    // grows.
    size_t size = 2;
    for (const Field& f : r.fields)
        size += f.name.size() + f.value.text.size() + 48;
    std::string out;
    out.reserve(size);
    out.push_back('{');
    for (const Field& f : r.fields) {
        if (!keep(f))
            continue;
        // The opening brace is one character, so anything longer means a field has been written
        // and a comma is due. Testing the loop position instead would go wrong when the first
        // fields are skipped.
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

void renderFields(Record& r) { r.fieldsJson = renderSomeFields(r, [](const Field&) { return true; }); }

// Fields in name order; of a name given twice, the last one counts.
std::vector<const json::key_value_pair*> sortedMembers(const json::object& o) {
    // The pointers lead into `o`, which must outlive the returned list and stay unchanged.
    std::vector<const json::key_value_pair*> members;
    members.reserve(o.size());
    for (const auto& kv : o)
        members.push_back(&kv);
    // The sort must be stable: equal names keep their order in the object, so the loop below
    // overwrites an earlier one with a later one.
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

// Checks a record sent by a client and returns it in normal form, or the first error found. The
// creator and times are tolerated but not read, so a client cannot set them this way.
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
    // Counted after duplicates are merged, so the limit is on distinct names.
    if (members.size() > size_t(kMaxFields))
        return Error::invalid(QStringLiteral("at most %1 fields").arg(kMaxFields));
    qsizetype plainBytes = 0;
    r.fields.reserve(members.size());
    for (const json::key_value_pair* m : members) {
        const std::string_view key(m->key().data(), m->key().size());
        if (!isFieldName(key))
            return Error::invalid(QStringLiteral("field name \"%1\" is outside [A-Za-z][A-Za-z0-9_]{0,63}")
                                      .arg(qs(key).left(64)));
        auto parsed = parseTypedValue(&m->value(), false);
        if (auto* e = std::get_if<Error>(&parsed)) {
            // Puts the field's name before the reason, since parseTypedValue does not know which
            // field it is reading.
            e->reason = QStringLiteral("field \"%1\": %2").arg(qs(key), e->reason);
            return *e;
        }
        TypedValue& typed = std::get<TypedValue>(parsed);
        switch (typed.type) {
        case TypedValue::Type::Asset:
            // Every 4 symbols count as 3 bytes, padding included, which overstates the size by up
            // to 2: a single byte takes 4 symbols and counts as 3. The extra 2 keeps an asset of
            // exactly the limit from being refused.
            if (qsizetype(typed.text.size()) / 4 * 3 > kMaxAssetBytes + 2)
                return Error{Code::InvalidArguments, "an asset is larger than 20 MiB", 0, 413};
            break;
        // Padding counts here too, so one byte weighs 3 towards the shared total.
        case TypedValue::Type::Bytes: plainBytes += qsizetype(typed.text.size()) / 4 * 3; break;
        case TypedValue::Type::String: plainBytes += qsizetype(typed.text.size()); break;
        // Numbers and dates weigh a flat 8 bytes, however long their JSON text is.
        default: plainBytes += 8;
        }
        r.fields.push_back({std::string(key), std::move(typed)});
    }
    // The total covers values only, not field names; assets have their own limit above.
    if (plainBytes > kMaxPlainFieldBytes)
        return Error{Code::InvalidArguments, "the record's fields (assets aside) exceed 1 MiB", 0, 413};
    // Rendered from the parsed values rather than copied from the input, so the text has sorted
    // names, no duplicates and canonical Base64.
    renderFields(r);
    return r;
}

// Numbers and dates leave `text` empty, so the size cap affects strings only. A string of exactly
// the cap still passes.
bool findableField(const Field& f) {
    return f.value.queryable() && f.value.text.size() <= kMaxFilterValueBytes;
}

// Also works on a record from storedRecord: the values whose text was released there are not
// queryable, so the filter leaves them out.
std::string renderQueryableFields(const Record& r) { return renderSomeFields(r, findableField); }

// Rebuilds a record from its stored parts, or returns nothing if the text is not a JSON object.
// Type, name and sizes are not checked again, unlike in parseRecord.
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
        // The field stays listed with its type, but its content is then to be had only from
        // fieldsJson. Rendering `fields` again would therefore lose it.
        if (!typed->queryable())
            release(typed->text);
        r.fields.push_back({std::string(m->key()), std::move(*typed)});
    }
    // Moved only now, after the parsing above has read it. The text is kept unchanged, including
    // fields skipped in the loop.
    r.fieldsJson = std::move(fieldsJson);
    return r;
}
// Returns null both for a missing field and for one of another type. The pointer leads into `r`
// and must not outlive it.
const std::string* stringField(const Record& r, std::string_view key) {
    const TypedValue* v = r.field(key);
    return v && v->type == TypedValue::Type::String ? &v->text : nullptr;
}
} // namespace vm::cloud
