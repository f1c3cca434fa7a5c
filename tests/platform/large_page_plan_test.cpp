// The steps of a large-page allocation where large pages need a privilege,
// on a scripted system: no test machine grants the privilege, and Wine cannot
// show a refused one, so every path is followed here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/large_page_plan.h"

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

// Answers as scripted and records every call in order.
struct ScriptedSystem {
    std::size_t page = 2 * MiB;
    bool grant_privilege = true;
    bool large_pages_fail = false;
    std::vector<std::string> calls;
    char block = 0;

    std::size_t large_page_minimum() {
        calls.push_back("minimum");
        return page;
    }
    bool enable_lock_memory_privilege() {
        calls.push_back("enable");
        return grant_privilege;
    }
    void restore_privilege() { calls.push_back("restore"); }
    void* allocate(std::size_t bytes, bool large) {
        calls.push_back((large ? "large " : "ordinary ") + std::to_string(bytes));
        return large && large_pages_fail ? nullptr : &block;
    }
};

using Calls = std::vector<std::string>;

TEST(LargePagePlan, EveryPathOfTheAllocation) {
    const std::size_t bytes = 3 * MiB + 1;
    const struct {
        const char* what;
        std::size_t page;
        bool grant;
        bool large_fails;
        Calls calls;
    } cases[] = {
        {"granted: whole large pages, then the privilege goes back",
         2 * MiB,
         true,
         false,
         {"minimum", "enable", "large 4194304", "restore"}},
        {"refused large pages: privilege back, then ordinary pages of the asked size",
         2 * MiB,
         true,
         true,
         {"minimum", "enable", "large 4194304", "restore", "ordinary 3145729"}},
        {"no privilege: ordinary pages, nothing to restore",
         2 * MiB,
         false,
         false,
         {"minimum", "enable", "ordinary 3145729"}},
        {"no large pages at all: the privilege is not even asked for", 0, true, false, {"minimum", "ordinary 3145729"}},
        {"1 GiB pages round up to one",
         std::size_t(1) << 30,
         true,
         false,
         {"minimum", "enable", "large 1073741824", "restore"}},
    };
    for (const auto& c : cases) {
        ScriptedSystem system;
        system.page = c.page;
        system.grant_privilege = c.grant;
        system.large_pages_fail = c.large_fails;
        EXPECT_EQ(Platform::allocate_preferring_large_pages(system, bytes), &system.block) << c.what;
        EXPECT_EQ(system.calls, c.calls) << c.what;
    }
}

TEST(LargePagePlan, ExactMultipleIsNotRoundedAndAbsurdSizeNeverWraps) {
    ScriptedSystem exact;
    Platform::allocate_preferring_large_pages(exact, 4 * MiB);
    EXPECT_EQ(exact.calls, (Calls{"minimum", "enable", "large 4194304", "restore"}));

    // Rounding SIZE_MAX up would wrap to 0: only ordinary pages are asked for.
    ScriptedSystem huge;
    Platform::allocate_preferring_large_pages(huge, SIZE_MAX);
    EXPECT_EQ(huge.calls, (Calls{"minimum", "enable", "restore", "ordinary " + std::to_string(SIZE_MAX)}));
}

} // namespace
