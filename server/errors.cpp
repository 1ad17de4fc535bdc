/*
 * Renders an error as JSON text, escaping the reason and adding the wait only for codes that carry
 * one.
 */
#include "errors.h"

#include "json_text.h"

namespace vm::cloud {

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
