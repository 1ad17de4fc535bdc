#include "platform/heap.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace vm {
namespace {

// Picture-sized blocks, each freed before the next: a decoded photo, a frame, a smaller photo.
// Once they are all freed, the heap holds next to nothing free (glibc left alone keeps the
// later ones in its heap, resident, after the first raised its thresholds).
TEST(Heap, FreedPictureSizedBlocksStayNoPartOfTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's; this runs in builds without it";
#elif !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's allocator only";
#else
    keepFreedMemoryReturned();
    const size_t before = mallinfo2().fordblks;
    for (const size_t mb : {24, 12, 8, 4, 2}) {
        const size_t size = mb * 1024 * 1024;
        auto* block = static_cast<char*>(std::malloc(size));
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, size); // resident, as a decoded image is
        std::free(block);
        EXPECT_LT(mallinfo2().fordblks, before + 512 * 1024) << mb << " MB";
    }
#endif
}

} // namespace
} // namespace vm
