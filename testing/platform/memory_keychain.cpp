/*
 * Keeps keychain items in a map, with switches that make reads or writes fail. A forced read
 * failure comes before the lookup, so it hides stored items too.
 */
#include "testing/platform/memory_keychain.h"

namespace vm {

KeychainItem MemoryKeychain::read(const KeychainQuery& query) {
    if (failReadsWith)
        return {*failReadsWith, {}, QStringLiteral("told to fail")};
    auto it = items.find(query);
    if (it == items.end())
        return {KeychainItem::Status::missing, {}, {}};
    return {KeychainItem::Status::found, it->second, {}};
}

void MemoryKeychain::write(const KeychainQuery& query, const QByteArray& data) {
    if (failWrites)
        throw KeychainError(KeychainError::Code::writeFailed, QStringLiteral("told to fail"));
    // Replaces an existing item. A refused write has thrown by now, so it changes neither the
    // items nor the count.
    items[query] = data;
    ++writes;
}

} // namespace vm
