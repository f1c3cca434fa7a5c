#include "threads/transposition_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "platform/numa.h"
#include "platform/process_exit.h"

namespace {
// Fresh blocks up to this size are not cleared ahead of the first search.
constexpr std::size_t LazyClearLimit = std::size_t(64) << 20;
} // namespace

void HashEntry::store(Key key, Value v, bool pv, BoundKind b, Depth d, Move m, Value eval, uint8_t generation) {
    const auto k16 = uint16_t(key);

    if (m != NoMove || !matches(k16))
        move16 = uint16_t(m);

    // Keep a deeper result for the same position unless the new one is exact.
    if (b != ExactBound && matches(k16) && d - DepthBias <= depth_code - 4)
        return;

    check_key = k16;
    depth_code = uint8_t(d - DepthBias);
    age_bound = uint8_t(generation | (pv ? PvFlag : 0) | b);
    value16 = int16_t(v);
    eval16 = int16_t(eval);
}

TranspositionTable::~TranspositionTable() { free_large_pages(clusters); }

HashEntry* TranspositionTable::lookup(Key key, bool& found) const {
    HashEntry* const cluster = cluster_for(key);
    const auto k16 = uint16_t(key);

    for (int i = 0; i < ClusterSize; ++i)
        if (cluster[i].matches(k16) || !cluster[i].is_used()) {
            cluster[i].refresh_age(current_generation);
            found = cluster[i].is_used();
            return &cluster[i];
        }

    // Ties keep the earlier slot.
    HashEntry* replace = cluster;
    for (int i = 1; i < ClusterSize; ++i)
        if (cluster[i].worth(current_generation) < replace->worth(current_generation))
            replace = &cluster[i];
    found = false;
    return replace;
}

bool TranspositionTable::set_size(std::size_t mb, std::size_t threads) {
    const std::size_t oldBytes = count * sizeof(HashCluster);
    std::size_t bytes = mb <= (SIZE_MAX >> 20) ? mb << 20 : 0;
    if (bytes && bytes / sizeof(HashCluster) == count) {
        clear(threads);
        return true;
    }

    // The old table goes first: it may be what stands between the system and
    // the new one.
    free_large_pages(clusters);
    clusters = nullptr;
    count = 0;
    untouched.store(false, std::memory_order_relaxed);

    void* block = bytes ? alloc_large_pages(bytes) : nullptr;
    const bool granted = block != nullptr;
    if (!granted && oldBytes) {
        bytes = oldBytes;
        block = alloc_large_pages(bytes);
    }
    if (!block) {
        std::cerr << "Failed to allocate " << mb << "MB for transposition table." << std::endl;
        exit_at_once(1);
    }
    // The system's blocks come zero-filled. A small one is left for the
    // search to back as it goes (about ten milliseconds at most); a large one is
    // cleared now, by several threads, so that the first search does not
    // spend its time faulting pages in.
    clusters = static_cast<HashCluster*>(block);
    count = bytes / sizeof(HashCluster);
    untouched.store(bytes <= LazyClearLimit, std::memory_order_relaxed);
    clear(threads);
    return granted;
}

void TranspositionTable::back_fresh_block(std::size_t threads) {
    if (untouched.exchange(false, std::memory_order_relaxed))
        clear(threads);
}

ClusterRange clear_range(uint64_t cluster_count, std::size_t thread_count, std::size_t index) {
    const auto stride = uint64_t(double(cluster_count) / double(thread_count));
    const uint64_t start = stride * index;
    return {start, index + 1 == thread_count ? cluster_count - start : stride};
}

void TranspositionTable::clear(std::size_t threads) {
    if (!clusters || untouched.load(std::memory_order_relaxed))
        return;
    const std::size_t n = std::max<std::size_t>(threads, 1);
    auto zero_slice = [this, n](std::size_t i) {
        const ClusterRange range = clear_range(count, n, i);
        std::memset(static_cast<void*>(clusters + range.start), 0, range.length * sizeof(HashCluster));
    };

    // One thread clears alone, without starting another (a build without
    // threads has no other to start).
    if (n == 1) {
        zero_slice(0);
        return;
    }

    std::vector<std::thread> workers;
    std::size_t started = 0;
    try {
        workers.reserve(n);
        for (; started < n; ++started)
            workers.emplace_back(
                [&zero_slice, n](std::size_t i) {
                    // Like the search threads, clearing threads keep to their node on large machines.
                    if (n > ProcessorGroups::BindingThreshold)
                        ProcessorGroups::bind_thread(i);
                    zero_slice(i);
                },
                started);
    } catch (const std::exception&) {
        // Out of threads or memory: this thread clears the slices left.
        for (std::size_t i = started; i < n; ++i)
            zero_slice(i);
    }
    for (std::thread& worker : workers)
        worker.join();
}

int TranspositionTable::fill_permille() const {
    // A fixed sample keeps hashfull cheap enough for every info line.
    const uint64_t sampled = count < 1000 ? count : 1000;
    int used = 0;
    for (uint64_t i = 0; i < sampled; ++i)
        for (const HashEntry& e : clusters[i].entry)
            used += e.is_current(current_generation);
    return used / ClusterSize;
}
