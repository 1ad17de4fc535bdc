// The couple records from untrusted JSON: whatever decodes must encode, and decode again to the
// same record with the same bytes (nothing may change on its way through).

#include "model/outbox.h"
#include "pairing/pairing_records.h"

#include <cstdint>
#include <cstdlib>

namespace {

template <class R>
void roundTrip(const QByteArray& json) {
    const std::optional<R> first = R::fromJson(json);
    if (!first)
        return;
    const QByteArray encoded = first->toJson();
    const std::optional<R> second = R::fromJson(encoded);
    if (!second || !(*second == *first) || second->toJson() != encoded)
        std::abort();
}

} // namespace

// The first byte picks the record; the rest is its JSON.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray json(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 7) {
    case 0: roundTrip<vm::Outbox>(json); break;
    case 1: roundTrip<vm::Receipts>(json); break;
    case 2: roundTrip<vm::Message>(json); break;
    case 3: roundTrip<vm::Pairing>(json); break;
    case 4: roundTrip<vm::Invite>(json); break;
    case 5: roundTrip<vm::Join>(json); break;
    case 6: roundTrip<vm::PendingInvite>(json); break;
    }
    return 0;
}
