#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/memory.h"
#include "support/death_test_style.h"

namespace {

bool aligned_to(const void* p, std::size_t alignment) { return reinterpret_cast<std::uintptr_t>(p) % alignment == 0; }

#ifdef _WIN32
// Windows hands out ordinary pages at its allocation granularity.
constexpr std::size_t BlockAlignment = std::size_t(64) << 10;
// The code of ERROR_INVALID_PARAMETER.
constexpr const char* UnknownBlockError = "57";
#else
constexpr std::size_t BlockAlignment = LargePageSize;
// The code of EINVAL.
constexpr const char* UnknownBlockError = "16";
#endif

TEST(LargePages, BlocksAreHugePageAlignedZeroedAndWritable) {
    for (std::size_t bytes :
         {std::size_t(4096), std::size_t(1) << 20, std::size_t(3) << 20, (std::size_t(5) << 20) + 1}) {
        auto* p = static_cast<unsigned char*>(alloc_large_pages(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_TRUE(aligned_to(p, BlockAlignment)) << bytes;
        // The OR is 0 only if the first, middle and last bytes all are; it has to run before the
        // memset.
        EXPECT_EQ(p[0] | p[bytes / 2] | p[bytes - 1], 0) << bytes;
        std::memset(p, 0x5A, bytes);
        free_large_pages(p);
    }
    free_large_pages(nullptr);
}

TEST(LargePagesDeathTest, FreeingAnUnknownBlockIsFatal) {
    GTEST_FLAG_SET(death_test_style, DeathTestStyle);
    static char not_a_block[64];
    EXPECT_EXIT(free_large_pages(not_a_block), ::testing::ExitedWithCode(1),
                std::string("Failed to free large page memory\\. Error code: 0x") + UnknownBlockError);
}

TEST(AlignedAlloc, HonoursPowerOfTwoAlignmentsAndRejectsOthers) {
    for (std::size_t alignment : {1, 2, 8, 16, 64, 4096}) {
        auto* p = static_cast<unsigned char*>(alloc_aligned(alignment, 1000));
        ASSERT_NE(p, nullptr) << alignment;
        // Requests below 16 still give blocks aligned to 16.
        EXPECT_TRUE(aligned_to(p, alignment < 16 ? 16 : alignment)) << alignment;
        std::memset(p, 0xFF, 1000);
        free_aligned(p);
    }

    for (std::size_t alignment : {0, 3, 48, 4095}) {
        // Cleared so that an EINVAL left by the previous round cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(alloc_aligned(alignment, 64), nullptr) << alignment;
        EXPECT_EQ(errno, EINVAL) << alignment;
    }
    EXPECT_EQ(alloc_aligned(64, 0), nullptr);
    free_aligned(nullptr);
}

} // namespace
