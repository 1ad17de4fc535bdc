// Boost.JSON is compiled into this one file (header-only form).
#include <boost/json/src.hpp>

#include "values.h"

namespace vm::cloud {

namespace {

bool int64TokensPlain(const boost::json::value& v, int depth) {
    if (depth > 64)
        return false;
    if (const auto* o = v.if_object()) {
        const auto type = o->find("type");
        const auto value = o->find("value");
        if (type != o->end() && value != o->end() && type->value().is_string() &&
            type->value().get_string() == "int64" && !value->value().is_int64())
            return false;
        for (const auto& member : *o)
            if (!int64TokensPlain(member.value(), depth + 1))
                return false;
    } else if (const auto* a = v.if_array()) {
        for (const auto& e : *a)
            if (!int64TokensPlain(e, depth + 1))
                return false;
    }
    return true;
}

} // namespace

bool int64ValuesArePlainIntegers(std::string_view text) {
    boost::json::error_code ec;
    const boost::json::value v = boost::json::parse(text, ec);
    return ec || int64TokensPlain(v, 0); // malformed text is refused by the main parser
}

} // namespace vm::cloud
