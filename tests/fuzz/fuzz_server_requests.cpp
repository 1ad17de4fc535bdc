// The service's request parsers on arbitrary bytes: the HTTP request head and body limits, the
// strict text checks, records, typed values, subscriptions, invites, names and tokens.

#include "api.h"
#include "json_text.h"
#include "mail.h"
#include "names.h"
#include "records.h"
#include "store.h"

#include <boost/beast/http.hpp>

using namespace vm::cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(64 * 1024);
    parser.eager(true);
    beast::error_code ec;
    parser.put(asio::buffer(text.data(), text.size()), ec);
    if (parser.is_header_done()) {
        const auto& req = parser.get();
        Api::accountOfHeader(req[http::field::authorization]);
    }

    Api::accountOfHeader(text);
    if (!isStrictJsonText(text))
        return 0;
    const auto doc = parseJson(text);
    if (!doc || !doc->is_object())
        return 0;
    auto record = parseRecord(member(&*doc, "record"));
    if (auto* r = std::get_if<Record>(&record)) {
        auto form = classifyName(r->name);
        if (auto* f = std::get_if<NameForm>(&form))
            checkRecordForm(*r, *f);
        for (const Field& f : r->fields)
            typedValueKey(f.value);
        // The rendered fields read back as the same values.
        const auto back = storedRecord(r->type, r->name, r->fieldsJson);
        if (!back || back->fields.size() != r->fields.size())
            __builtin_trap();
        for (size_t i = 0; i < r->fields.size(); ++i)
            if (r->fields[i].value.queryable() && !sameTypedValue(r->fields[i].value, back->fields[i].value))
                __builtin_trap();
    }
    auto sub = Subscription::fromJson(member(&*doc, "subscription"));
    if (auto* s = std::get_if<Subscription>(&sub)) {
        // A filter matches the value it was made from.
        Record r;
        r.type = s->recordType;
        r.fields.push_back({s->field, s->value});
        if (!s->matches(r, true) && s->onCreate)
            __builtin_trap();
    }
    parseTypedValue(member(&*doc, "value"), true);
    parseInvite(&*doc);
    return 0;
}
