// The service's own JSON reading and writing: values keep their exact meaning from request text
// to stored and answered text.

#include "json_text.h"
#include "records.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vm::cloud;

namespace {

// The value text is spliced in unquoted, so callers pass raw JSON, with quotes included for
// strings. Text that does not parse becomes an Error too, so callers see one kind of refusal.
std::variant<TypedValue, Error> typed(const std::string& type, const std::string& valueText) {
    const auto doc = parseJson(R"({"type":")" + type + R"(","value":)" + valueText + "}");
    if (!doc)
        return Error::invalid("not JSON");
    return parseTypedValue(&*doc, false);
}

std::string rendered(const TypedValue& v) {
    std::string out;
    appendTypedValue(out, v);
    return out;
}

} // namespace

TEST(JsonText, NumbersAreReadExactlyAndInt64OnlyFromPlainIntegers) {
    // Decimal texts a fast, inexact reader gets wrong by a unit in the last place.
    for (const char* text : {"0.1", "0.30000000000000004", "2.2250738585072011e-308", "4.9e-324",
                             "1.7976931348623157e308", "9007199254740993.0", "8.0863067236109623e+24",
                             "1.3927926388013963e-143", "123456789012345678901"}) {
        SCOPED_TRACE(text);
        const auto v = typed("double", text);
        ASSERT_TRUE(std::holds_alternative<TypedValue>(v));
        // strtod serves as the reference for the correctly rounded double, and the comparison is
        // exact, with no tolerance.
        const double want = std::strtod(text, nullptr);
        EXPECT_EQ(std::get<TypedValue>(v).number, want);
        // The written form reads back as the same double.
        std::string number;
        appendJsonNumber(number, want);
        EXPECT_EQ(std::strtod(number.c_str(), nullptr), want) << number;
    }
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would give
    // ...992. The next two are the ends of the int64 range, and 9223372036854775808 is one past
    // it. 1e3 and 2.0 are whole numbers but are refused for how they are written.
    const struct {
        const char* text;
        bool accepted;
    } ints[] = {{"9007199254740993", true}, {"-9223372036854775808", true}, {"9223372036854775807", true},
                {"9223372036854775808", false}, {"1e3", false}, {"2.0", false}, {"\"5\"", false}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text);
        const auto v = typed("int64", c.text);
        ASSERT_EQ(std::holds_alternative<TypedValue>(v), c.accepted);
        if (c.accepted)
            EXPECT_EQ(rendered(std::get<TypedValue>(v)), std::string(R"({"type":"int64","value":)") + c.text + "}");
    }
}

TEST(JsonText, StringsAndBase64ComeBackAsTheyMean) {
    // In "QR==" the R is 010001, and only its top two bits belong to the single byte 0x41; the
    // spare 0001 is dropped, so it is written back as "QQ==". "AAB=" loses its spare bits the same
    // way. For strings, control characters below 0x20 stay escaped, while 0x7f and U+2028 come out
    // as raw characters.
    const struct {
        const char* type;
        const char* valueText;
        const char* out; // nullptr: refused
    } cases[] = {
        {"string", R"("q\"b\\s\n\t\u0001\u001f\u007f é 😀 \u2028")",
         R"({"type":"string","value":"q\"b\\s\n\t\u0001\u001f)" "\x7f" R"( é 😀 )" "\u2028" R"("})"},
        {"bytes", R"("QR==")", R"({"type":"bytes","value":"QQ=="})"},
        {"bytes", R"("AAB=")", R"({"type":"bytes","value":"AAA="})"},
        {"asset", R"("")", R"({"type":"asset","value":""})"},
        {"bytes", R"("Q===")", nullptr},
        {"bytes", R"("QQ==QQ==")", nullptr},
        {"bytes", R"("QQ")", nullptr},
        {"bytes", R"("QQ =")", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valueText);
        const auto v = typed(c.type, c.valueText);
        // A null expected text means the value must be refused, so acceptance is checked before
        // anything is rendered.
        ASSERT_EQ(std::holds_alternative<TypedValue>(v), c.out != nullptr);
        if (!c.out)
            continue;
        const std::string text = rendered(std::get<TypedValue>(v));
        EXPECT_EQ(text, c.out);
        // What is written is strict JSON that reads back to the same value.
        const auto back = parseJson(text);
        ASSERT_TRUE(back && isStrictJsonText(text));
        const auto again = parseTypedValue(&*back, false);
        ASSERT_TRUE(std::holds_alternative<TypedValue>(again));
        // Compares the parsed values, not the JSON, so a rendering that matched the table but
        // changed meaning when read would still fail.
        EXPECT_EQ(std::get<TypedValue>(again).text, std::get<TypedValue>(v).text);
    }
}
