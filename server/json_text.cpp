#include "json_text.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>
#include <algorithm>
#include <charconv>

namespace vm::cloud {

namespace {

// Builds the document like Boost.JSON's own parser, but reads every non-integer number from its
// text with std::from_chars, which rounds exactly.
struct ExactHandler {
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    json::value_stack st;
    // Pieces of a number the parser delivers in parts, kept until its final callback; each of
    // those clears it so the next number starts empty.
    std::string number;
    size_t values = 0;
    bool tooMany = false;

    // Keys count as well as values, and containers count when they open, so {"a":1} counts three.
    // Exactly kMaxJsonValues is still accepted; tooMany tells this stop apart from malformed text.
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
    // The n members on top of the stack are replaced by one object. It was counted at its start,
    // so it is not counted again.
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
        // from_chars needs the full text, so the last piece joins any parts collected earlier.
        number.append(s.data(), s.size());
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

} // namespace

// The result allocates from storage, so a buffer behind it must outlive the value. tooMany may be
// null; otherwise it is set on success and failure alike.
std::optional<json::value> parseJson(std::string_view text, json::storage_ptr storage, bool* tooMany) {
    json::basic_parser<ExactHandler> p(parseOptions());
    // The stack must have its storage before the first callback pushes a value.
    p.handler().st.reset(std::move(storage));
    json::error_code ec;
    const size_t n = p.write_some(false, text.data(), text.size(), ec);
    if (tooMany)
        *tooMany = p.handler().tooMany;
    // Parsing can end before the text does: for "{} x" the object is complete but n stays below
    // the size, so the text is refused.
    if (ec || n != text.size() || !p.done())
        return std::nullopt;
    return p.handler().st.release();
}

// Returns the first member whose key is not in known. Null means either that there is none or that
// v is no object, so callers must check the type separately. The pointer refers into v.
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

// Since null goes in and comes out, calls can be nested to follow a path. A member holding JSON
// null still gives a non-null pointer.
const json::value* member(const json::value* v, std::string_view key) {
    const json::object* o = v ? v->if_object() : nullptr;
    return o ? o->if_contains(json::string_view(key.data(), key.size())) : nullptr;
}

// Copies unescaped runs whole and breaks them only at a character needing an escape. For a"b, the
// quote at index 1 flushes a, writes \" and leaves b for the final append. Bytes from 0x80 up pass
// unchanged, so the output is valid UTF-8 only if s is.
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

// Writes the shortest text that reads back as the same double. d must be finite, as JSON has no
// form for infinity or NaN.
void appendJsonNumber(std::string& out, double d) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

void appendJsonInteger(std::string& out, std::int64_t i) {
    char buf[24];
    // The longest 64-bit integer takes 20 characters, so the buffer always suffices.
    const auto r = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, r.ptr);
}

bool isStrictJsonText(std::string_view t) {
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    const size_t n = t.size();
    // Reads four hex digits at the given index; *out is written only on success, and too little
    // remaining text gives false.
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
        // C0 and C1 could only begin overlong forms, and leads above F4 only values past 0x10FFFF;
        // stray continuation bytes are refused here too.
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
        // Refuses what the lead byte alone cannot rule out: E0 80 80 decodes to 0, an overlong
        // form, and ED A0 80 to the surrogate 0xD800. E2 82 AC gives 0x20AC and passes.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(len);
    }
    return true;
}

} // namespace vm::cloud
