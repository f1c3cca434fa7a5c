// Heap storage for large tables whose starting state is all zero bytes.
// calloc knows which of its memory the system has just handed out zero-filled
// and leaves it alone, so the pages of a table are backed only once used.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/memory.h"

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using ZeroedStorage = std::unique_ptr<T, FreeDeleter>;

// A T whose every byte is zero; throws std::bad_alloc when memory runs out.
template <typename T>
ZeroedStorage<T> make_zeroed() {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= alignof(std::max_align_t));
    void* p = std::calloc(1, sizeof(T));
    if (!p)
        throw std::bad_alloc();
    return ZeroedStorage<T>(static_cast<T*>(p));
}

struct LargePageDeleter {
    void operator()(void* p) const { free_large_pages(p); }
};

template <typename T>
using LargePageStorage = std::unique_ptr<T, LargePageDeleter>;

// The same for a large table of one thread, in transparent large pages where
// the system has them (see alloc_thread_table_pages): fewer page faults to
// back it and fewer TLB misses to use it.
template <typename T>
LargePageStorage<T> make_zeroed_in_large_pages() {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    void* p = alloc_thread_table_pages(sizeof(T));
    if (!p)
        throw std::bad_alloc();
    return LargePageStorage<T>(static_cast<T*>(p));
}
