#pragma once

#include "platform/keychain.h"

#include <map>
#include <optional>

namespace vm {

// In memory, for tests: reads and writes can be told to fail.
class MemoryKeychain final : public Keychain {
public:
    KeychainItem read(const KeychainQuery& query) override;
    void write(const KeychainQuery& query, const QByteArray& data) override;

    // When set, every read answers with this status (and no data).
    std::optional<KeychainItem::Status> failReadsWith;
    bool failWrites = false;

    std::map<KeychainQuery, QByteArray> items;
    int writes = 0;
};

} // namespace vm
