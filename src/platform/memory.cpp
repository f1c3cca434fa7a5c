#include "platform/memory.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

void* alloc_aligned(std::size_t alignment, std::size_t bytes) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (bytes == 0)
        return nullptr;

    const std::size_t a = alignment < 16 ? 16 : alignment;
    if (bytes + a < bytes) {
        errno = ENOMEM;
        return nullptr;
    }
    void* raw = std::malloc(bytes + a);
    if (!raw)
        return nullptr;

    // The heap start is at least 16-aligned, so the next multiple of `a` past
    // it leaves room for the word that remembers it and `bytes` after it.
    const auto aligned = (reinterpret_cast<std::uintptr_t>(raw) + a) & ~std::uintptr_t(a - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void free_aligned(void* block) {
    if (block)
        std::free(static_cast<void**>(block)[-1]);
}
