#include "platform/memory.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <unordered_map>

#include "platform/process_exit.h"

#ifndef MAP_HUGE_SHIFT
#define MAP_HUGE_SHIFT 26
#endif

namespace {

constexpr int HugePage2MiB = 21 << MAP_HUGE_SHIFT;

std::size_t round_up(std::size_t bytes, std::size_t multiple) { return (bytes + multiple - 1) / multiple * multiple; }

// munmap needs the length, the callers only keep the address: the service
// remembers the mapping of every block it handed out. The registry is never
// destroyed, so that global tables can still free their blocks at exit.
struct Mapping {
    void* base;
    std::size_t length;
};

std::mutex& registry_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::unordered_map<void*, Mapping>& registry() {
    static auto* blocks = new std::unordered_map<void*, Mapping>;
    return *blocks;
}

void* remember(void* block, Mapping mapping) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    registry().emplace(block, mapping);
    return block;
}

// Explicit huge pages succeed only when the administrator reserved enough of
// them; the mapping reserves them up front, so a later fault cannot fail.
void* map_explicit_huge_pages(std::size_t bytes) {
    const std::size_t length = round_up(bytes, LargePageSize);
    void* p =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB | HugePage2MiB, -1, 0);
    return p == MAP_FAILED ? nullptr : remember(p, {p, length});
}

// Ordinary pages over a LargePageSize-aligned range, so that transparent huge
// pages can back all of it. Over-map by one huge page and trim both ends.
void* map_transparent_huge_pages(std::size_t bytes) {
    const std::size_t length = round_up(bytes, LargePageSize);
    if (length < bytes || length + LargePageSize < length)
        return nullptr;

    void* raw = mmap(nullptr, length + LargePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;

    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = round_up(start, LargePageSize);
    const std::size_t head = aligned - start;
    const std::size_t tail = LargePageSize - head;
    if (head)
        munmap(raw, head);
    if (tail)
        munmap(reinterpret_cast<void*>(aligned + length), tail);

    void* block = reinterpret_cast<void*>(aligned);
    // Only a request: kernels without transparent huge pages keep small pages.
    madvise(block, length, MADV_HUGEPAGE);
    return remember(block, {block, length});
}

// Linux hands out address space it may not be able to back (overcommit) and
// kills the process once the pages are touched. A block larger than the
// machine's memory and swap together can never be backed: refuse it, as a
// system that commits memory up front would.
bool could_be_backed(std::size_t bytes) {
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return true;
    __extension__ using Wide = unsigned __int128;
    return Wide(bytes) <= (Wide(info.totalram) + info.totalswap) * info.mem_unit;
}

} // namespace

void* alloc_large_pages(std::size_t bytes) {
    if (bytes == 0 || !could_be_backed(bytes))
        return nullptr;
    // Below one huge page, rounding up would waste most of the page.
    if (bytes >= LargePageSize)
        if (void* p = map_explicit_huge_pages(bytes))
            return p;
    return map_transparent_huge_pages(bytes);
}

void* alloc_thread_table_pages(std::size_t bytes) {
    if (bytes == 0 || !could_be_backed(bytes))
        return nullptr;
    return map_transparent_huge_pages(bytes);
}

void free_large_pages(void* block) {
    if (!block)
        return;

    Mapping mapping{};
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(registry_mutex());
        auto it = registry().find(block);
        if (it != registry().end()) {
            mapping = it->second;
            registry().erase(it);
            known = true;
        }
    }

    int error = EINVAL;
    if (known && munmap(mapping.base, mapping.length) == 0)
        return;
    if (known)
        error = errno;

    std::cerr << "Failed to free large page memory. Error code: 0x" << std::hex << error << std::dec << std::endl;
    exit_at_once(1);
}
