#include "platform/heap.h"

#include <malloc.h>

namespace vm {

void keepFreedMemoryReturned() {
#if defined(__GLIBC__)
    // glibc's own starting values, kept from moving: setting either one stops the adjustment.
    constexpr int mmapThreshold = 128 * 1024;
    constexpr int trimThreshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
#endif
}

} // namespace vm
