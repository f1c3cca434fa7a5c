#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "threads/transposition_table.h"

namespace {

// Several threads read and write one small table at once, as the search does.
// Entries may be torn; what must hold is that nothing crashes and that lookup
// always answers with a slot of the key's own cluster.
TEST(TranspositionTableStress, ConcurrentLookupAndStoreStayInsideTheCluster) {
    TranspositionTable tt;
    tt.set_size(1, 1);
    constexpr int ThreadCount = 6;
    std::atomic<bool> stop{false};
    std::atomic<int> misplaced{0};
    std::atomic<uint64_t> hits{0};

    auto hammer = [&](uint64_t seed) {
        uint64_t state = seed;
        uint64_t local_hits = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            for (int i = 0; i < 1024; ++i) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                // Few distinct keys, so threads keep meeting on the same entries.
                const Key key = (state >> 20) * 0x9E3779B97F4A7C15ull % 200003 * 0xD6E8FEB86659FD93ull;
                bool found;
                HashEntry* e = tt.lookup(key, found);
                HashEntry* first = tt.cluster_for(key);
                if (e < first || e >= first + ClusterSize)
                    ++misplaced;
                if (found) {
                    ++local_hits;
                    Depth d = e->depth();
                    e->store(key, e->value(), e->is_pv(), e->bound(), d < 100 ? d + 1 : d, e->move(), e->static_eval(),
                             tt.generation());
                } else
                    e->store(key, Value(int(state % 2000) - 1000), state & 1, BoundKind(state >> 62), int(state % 40),
                             Move(state >> 48), NoValue, tt.generation());
            }
        }
        hits += local_hits;
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back(hammer, 0x1234567ull * (t + 1));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    stop = true;
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(misplaced, 0);
    EXPECT_GT(hits, 0u);
    EXPECT_GT(tt.fill_permille(), 0);
}

} // namespace
