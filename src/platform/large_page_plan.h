// The order of steps of a large-page allocation on a system where large pages
// need a privilege (Windows): kept apart from the system calls so that a test
// can follow every path, which no test machine can take for real.
#pragma once

#include <cstddef>

namespace Platform {

// System must provide:
//   std::size_t large_page_minimum()   large-page size, 0 when there are none
//   bool enable_lock_memory_privilege() true when the privilege is now held
//   void restore_privilege()           undoes a successful enable
//   void* allocate(std::size_t bytes, bool large_pages)  null on failure
//
// Large pages are tried only when the system has them and the privilege could
// be enabled, with the size rounded up to whole large pages; the privilege is
// given back right after that allocation. Anything else, including a refused
// large-page allocation, falls back to ordinary pages of the unrounded size.
template <typename System>
void* allocate_preferring_large_pages(System& system, std::size_t bytes) {
    const std::size_t page = system.large_page_minimum();
    if (page != 0 && system.enable_lock_memory_privilege()) {
        void* block = nullptr;
        const std::size_t rounded = (bytes + page - 1) / page * page;
        if (rounded >= bytes) // no wrap-around for absurd sizes
            block = system.allocate(rounded, true);
        system.restore_privilege();
        if (block)
            return block;
    }
    return system.allocate(bytes, false);
}

} // namespace Platform
