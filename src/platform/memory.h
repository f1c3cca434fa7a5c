// Memory services for the large shared tables: huge-page backed blocks for the
// hash table and the network's first layer, and aligned heap blocks.
#pragma once

#include <cstddef>

// Huge-page alignment: the start of a block from alloc_large_pages.
constexpr std::size_t LargePageSize = std::size_t(2) << 20;

// Returns `bytes` of zeroed, read-write memory aligned to LargePageSize, or
// null when the system cannot provide it (the caller reports). Explicit huge
// pages are used when the system has enough of them reserved, otherwise
// transparent huge pages are requested; either way falls back silently to
// ordinary pages.
void* alloc_large_pages(std::size_t bytes);

// Releases a block from alloc_large_pages; null is ignored. A block the
// service does not know or the system refuses to release is fatal.
void free_large_pages(void* block);

// Heap memory aligned to `alignment`, which must be a power of two (else
// errno = EINVAL and null). Zero bytes gives null. Release with free_aligned.
void* alloc_aligned(std::size_t alignment, std::size_t bytes);
void free_aligned(void* block);
