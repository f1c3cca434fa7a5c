// Memory services for the large tables: huge-page backed blocks for the hash
// table and the network's first layer, transparent huge pages for a thread's
// largest table, and aligned heap blocks.
#pragma once

#include <cstddef>

// The usual large-page size of x86-64.
constexpr std::size_t LargePageSize = std::size_t(2) << 20;

// Returns `bytes` of zeroed, read-write memory, or null when the system cannot
// provide it (the caller reports). Large pages are used when the system grants
// them, ordinary pages otherwise, silently either way:
// - Linux: explicit huge pages when enough are reserved, else ordinary pages
//   over a LargePageSize-aligned range with transparent huge pages requested;
//   blocks are always aligned to LargePageSize.
// - Windows: large pages when the lock-memory privilege can be enabled, else
//   ordinary pages; blocks are aligned to the large page or to the 64 KiB
//   allocation granularity.
// - WebAssembly: heap blocks aligned to 4 KiB, up to the build's memory limit.
void* alloc_large_pages(std::size_t bytes);

// The same for a large table of one thread, which leaves the reserved large
// pages to the shared tables: on Linux ordinary pages with transparent huge
// pages requested, on Windows ordinary pages, in WebAssembly heap blocks.
// Release with free_large_pages.
void* alloc_thread_table_pages(std::size_t bytes);

// Releases a block from alloc_large_pages; null is ignored. A block that was
// not handed out or that the system refuses to release is fatal ("Failed to
// free large page memory. Error code: 0x" and the error code in hexadecimal).
void free_large_pages(void* block);

// Heap memory aligned to `alignment`, which must be a power of two (else
// errno = EINVAL and null). Zero bytes gives null. Release with free_aligned.
void* alloc_aligned(std::size_t alignment, std::size_t bytes);
void free_aligned(void* block);
