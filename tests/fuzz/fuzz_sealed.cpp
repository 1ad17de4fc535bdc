// Opening sealed payloads from the cloud: any bytes either open or throw, never more; and what
// is sealed opens to itself.

#include "store/sealing.h"

#include <cstdint>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const vm::SymmetricKey key(QByteArray(32, '\x2a'));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)vm::openSealed(bytes, key);
    } catch (const std::exception&) {
    }
    if (vm::openSealed(vm::seal(bytes, key), key) != bytes)
        std::abort();
    return 0;
}
