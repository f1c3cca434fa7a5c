#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

// WebAssembly has one linear memory and no pages to map: the blocks come
// from the heap, which grows up to the build's memory limit and answers null
// beyond it. Large pages do not exist here, so none are asked for.
namespace {

constexpr std::size_t BlockAlignment = 4096;

void* zeroed_block(std::size_t bytes) {
    void* block = nullptr;
    if (bytes == 0 || posix_memalign(&block, BlockAlignment, bytes) != 0)
        return nullptr;
    // The heap may hand back memory it had handed out before.
    std::memset(block, 0, bytes);
    return block;
}

} // namespace

void* alloc_large_pages(std::size_t bytes) { return zeroed_block(bytes); }

void* alloc_thread_table_pages(std::size_t bytes) { return zeroed_block(bytes); }

void free_large_pages(void* block) { std::free(block); }
