#pragma once

#include "errors.h"
#include "records.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vm::cloud {

// The shapes of names and ids requests carry; each is checked by hand, on every request.
bool isUuid(std::string_view s);        // uppercase 8-4-4-4-12 hex
bool isInviteCode(std::string_view s);  // six symbols of the invite alphabet
bool isFieldName(std::string_view s);
bool isRecordType(std::string_view s);
bool isRecordName(std::string_view s);
bool isSubscriptionId(std::string_view s);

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

} // namespace vm::cloud
