#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstring>
#include <fstream>
#include <string>

#include "support/death_test_style.h"
#include "threads/transposition_table.h"

namespace {

// With Hash 1 (32768 = 2^15 clusters) the cluster index is the top 15 bits of
// the key, so keys below 2^49 all land in cluster 0.
Key key_in(uint64_t cluster, uint16_t low) { return (cluster << 49) | low; }

// One table for the tests of this file, cleared with one thread.
TranspositionTable& table() {
    static TranspositionTable t;
    return t;
}

class TranspositionTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(table().set_size(1, 1)); }

    static HashEntry* probe(Key key, bool& found) { return table().lookup(key, found); }

    static HashEntry* store(Key key, Depth d, BoundKind b = LowerBound, Move m = Move(0x1234), Value v = Value(5)) {
        bool found;
        HashEntry* e = table().lookup(key, found);
        e->store(key, v, false, b, d, m, Value(0), table().generation());
        return e;
    }

    static HashEntry* cluster0() { return table().cluster_for(0); }
    static HashEntry* cluster_for_last() { return table().cluster_for(~Key(0)); }
};

TEST_F(TranspositionTableTest, SizeInMebibytesAndClusterIndexIsTheHighProduct) {
    EXPECT_EQ(table().cluster_count(), 32768u);
    const auto* base = reinterpret_cast<const char*>(cluster0());
    EXPECT_EQ(reinterpret_cast<const char*>(table().cluster_for(key_in(1, 0))) - base, 32);
    EXPECT_EQ(reinterpret_cast<const char*>(table().cluster_for(~Key(0))) - base, 32767 * 32);
    EXPECT_EQ(table().cluster_for(key_in(7, 0xFFFF) | (Key(1) << 48)), table().cluster_for(key_in(7, 0)));

    ASSERT_TRUE(table().set_size(3, 1));
    EXPECT_EQ(table().cluster_count(), 3u * 32768);
}

TEST_F(TranspositionTableTest, EmptyClusterGivesFirstSlotNotFound) {
    bool found = true;
    EXPECT_EQ(probe(key_in(5, 77), found), table().cluster_for(key_in(5, 0)));
    EXPECT_FALSE(found);
}

TEST_F(TranspositionTableTest, StoredFieldsReadBack) {
    const Key key = key_in(9, 0xBEEF);
    bool found;
    probe(key, found)
        ->store(key, Value(-31000), true, UpperBound, NoDepth, Move(0x0FC3), Value(-17), table().generation());

    HashEntry* e = probe(key, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(e->value(), -31000);
    EXPECT_EQ(e->static_eval(), -17);
    EXPECT_EQ(e->depth(), NoDepth);
    EXPECT_EQ(e->depth_code, 1);
    EXPECT_EQ(e->move(), Move(0x0FC3));
    EXPECT_TRUE(e->is_pv());
    EXPECT_EQ(e->bound(), UpperBound);
}

TEST_F(TranspositionTableTest, StoreWithoutMoveKeepsTheMoveOfTheSamePositionOnly) {
    const Key key = key_in(0, 1);
    store(key, 4, LowerBound, Move(0x0ABC));
    store(key, 5, LowerBound, NoMove);
    bool found;
    HashEntry* e = probe(key, found);
    EXPECT_EQ(e->move(), Move(0x0ABC));
    EXPECT_EQ(e->depth(), 5);

    // A different position taking over the slot must not inherit the move.
    e->store(key_in(0, 2), Value(0), false, LowerBound, 3, NoMove, Value(0), table().generation());
    EXPECT_EQ(e->move(), NoMove);
}

TEST_F(TranspositionTableTest, ShallowerResultsOverwriteOnlyWithinThreePliesOrWhenExact) {
    const struct {
        Depth depth;
        BoundKind bound;
        bool written;
    } cases[] = {
        {6, UpperBound, false}, {6, LowerBound, false}, {7, LowerBound, true},
        {2, ExactBound, true},  {-6, ExactBound, true}, {12, UpperBound, true},
    };
    for (const auto& c : cases) {
        table().clear(1);
        const Key key = key_in(3, 99);
        store(key, 10, LowerBound, Move(0x0111), Value(100));
        store(key, c.depth, c.bound, Move(0x0222), Value(200));
        bool found;
        HashEntry* e = probe(key, found);
        EXPECT_EQ(e->value(), c.written ? 200 : 100) << "depth " << c.depth << " bound " << int(c.bound);
        EXPECT_EQ(e->depth(), c.written ? c.depth : 10);
        EXPECT_EQ(e->move(), Move(0x0222)); // a new move is always taken
    }
}

// Three full slots in cluster 0, then a lookup of a fourth position.
TEST_F(TranspositionTableTest, ReplacesLeastWorthWithTiesToTheLowerSlot) {
    const struct {
        Depth depth[3];
        int searches_after_first; // generations between slot 0 and slots 1, 2
        int expected;
    } cases[] = {
        {{10, 5, 8}, 0, 1},
        {{7, 7, 7}, 0, 0},
        {{9, 7, 7}, 0, 1},
        {{8, 7, 6}, 0, 2},
        // Each generation of age costs as much as 8 plies of depth.
        {{10, 5, 5}, 2, 0},
        {{10, 1, 1}, 1, 1},
        {{10, 2, 2}, 1, 0},
    };
    for (const auto& c : cases) {
        table().clear(1);
        store(key_in(0, 1), c.depth[0]);
        for (int i = 0; i < c.searches_after_first; ++i)
            table().begin_new_search();
        store(key_in(0, 2), c.depth[1]);
        store(key_in(0, 3), c.depth[2]);

        const uint8_t ages[] = {cluster0()[0].age_bound, cluster0()[1].age_bound, cluster0()[2].age_bound};
        bool found = true;
        HashEntry* e = probe(key_in(0, 4), found);
        EXPECT_FALSE(found);
        EXPECT_EQ(e - cluster0(), c.expected)
            << c.depth[0] << " " << c.depth[1] << " " << c.depth[2] << " after " << c.searches_after_first;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cluster0()[i].age_bound, ages[i]) << "a replacement candidate keeps its age";
    }
}

TEST_F(TranspositionTableTest, AgeWrapsAfterThirtyTwoSearches) {
    const uint8_t start = table().generation();
    store(key_in(0, 1), 10); // worth 17
    table().begin_new_search();
    table().begin_new_search();
    store(key_in(0, 2), 5); // worth 12
    store(key_in(0, 3), 8); // worth 15
    bool found;
    EXPECT_EQ(probe(key_in(0, 4), found), &cluster0()[0]) << "two searches old: worth 17 - 16";

    for (int i = 2; i < 32; ++i)
        table().begin_new_search();
    EXPECT_EQ(table().generation(), start);
    EXPECT_EQ(probe(key_in(0, 4), found), &cluster0()[1]) << "slot 0 looks fresh again, slot 1 looks 30 searches old";
}

TEST_F(TranspositionTableTest, LookupRefreshesAgeAndKeepsBoundAndPvBits) {
    const Key key = key_in(2, 5);
    bool found;
    probe(key, found)->store(key, Value(1), true, ExactBound, 4, NoMove, Value(0), table().generation());
    table().begin_new_search();
    table().begin_new_search();
    HashEntry* e = probe(key, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(e->age_bound, table().generation() | HashEntry::PvFlag | ExactBound);
}

TEST_F(TranspositionTableTest, FillPermilleSamplesFirstThousandClustersOfThisSearch) {
    EXPECT_EQ(table().fill_permille(), 0);
    for (uint64_t c = 0; c < 500; ++c)
        for (uint16_t k = 1; k <= 3; ++k)
            store(key_in(c, k), 1);
    store(key_in(600, 1), 1);
    for (uint64_t c = 1000; c < 3000; ++c)
        store(key_in(c, 1), 1);
    EXPECT_EQ(table().fill_permille(), 500); // 1501 / 3

    table().begin_new_search();
    EXPECT_EQ(table().fill_permille(), 0);
    bool found;
    for (uint64_t c = 0; c < 30; ++c)
        probe(key_in(c, 1), found);
    EXPECT_EQ(table().fill_permille(), 10);
}

TEST(ClearRange, SlicesTileTheTableWithRemainderOnTheLast) {
    // 32768 / 3 is 10922 with 2 left over, and the last slice takes those two as well.
    const ClusterRange expected[] = {{0, 10922}, {10922, 10922}, {21844, 10924}};
    for (std::size_t i = 0; i < 3; ++i) {
        const ClusterRange r = clear_range(32768, 3, i);
        EXPECT_EQ(r.start, expected[i].start);
        EXPECT_EQ(r.length, expected[i].length);
    }

    for (uint64_t count : {32768ull, 32768ull * 3, 1000003ull})
        for (std::size_t n = 1; n <= 512; n += n < 16 ? 1 : 37) {
            // Each slice must start where the one before it ended, and the last must end at count,
            // so no cluster is skipped or cleared twice.
            uint64_t next = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const ClusterRange r = clear_range(count, n, i);
                ASSERT_EQ(r.start, next) << count << " / " << n;
                next += r.length;
            }
            EXPECT_EQ(next, count) << count << " / " << n;
        }
}

TEST_F(TranspositionTableTest, ClearingZeroesEveryClusterWithSeveralThreads) {
    const uint8_t generation = table().generation();
    std::memset(static_cast<void*>(cluster0()), 0xA5, table().cluster_count() * sizeof(HashCluster));

    table().clear(3);
    const auto* bytes = reinterpret_cast<const unsigned char*>(cluster0());
    const std::size_t size = table().cluster_count() * sizeof(HashCluster);
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < size; ++i)
        nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_EQ(table().generation(), generation);
}

// A new block is left as the system gave it until something reaches an
// entry; from then on clearing zeroes it, also when the same size is set again
// (which keeps the block).
TEST_F(TranspositionTableTest, ClearingAfterAResizeZeroesWhatWasWritten) {
    const auto nonzero_bytes = [] {
        const auto* bytes = reinterpret_cast<const unsigned char*>(cluster0());
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < table().cluster_count() * sizeof(HashCluster); ++i)
            nonzero += bytes[i] != 0;
        return nonzero;
    };
    const struct {
        const char* size;
        bool sameBlock;
    } steps[] = {{"2", false}, {"1", false}, {"1", true}};
    for (const auto& [size, sameBlock] : steps) {
        const HashEntry* before = cluster0();
        ASSERT_TRUE(table().set_size(std::stoul(size), 1));
        EXPECT_EQ(nonzero_bytes(), 0u) << size;
        if (sameBlock) {
            EXPECT_EQ(cluster0(), before);
        }

        store(key_in(9, 1), 4);
        table().clear(1);
        EXPECT_EQ(nonzero_bytes(), 0u) << size;

        std::memset(static_cast<void*>(cluster_for_last()), 0x5A, sizeof(HashCluster));
        table().clear(1);
        EXPECT_EQ(nonzero_bytes(), 0u) << size;
        store(key_in(9, 1), 4);
    }
}

#ifdef _WIN32
// The largest table the option allows, 32 TiB, is more than any machine can
// commit.
TEST(TranspositionTableDeathTest, FailedAllocationEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, DeathTestStyle);
    EXPECT_EXIT(TranspositionTable().set_size(33554432, 1), ::testing::ExitedWithCode(1),
                "Failed to allocate 33554432MB for transposition table\\.");
}
#else
// Lets the process grow by at most 1 GiB more, so that a large request fails
// whatever the machine's overcommit policy.
void limit_address_space() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    const rlim_t bytes = pages * uint64_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
}

TEST(TranspositionTableDeathTest, FailedAllocationEndsTheProcess) {
#if defined(QUILLON_TESTS_UNDER_EMULATION)
    GTEST_SKIP() << "qemu's user-mode emulator does not apply a program's own address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, DeathTestStyle);
    EXPECT_EXIT(
        {
            limit_address_space();
            TranspositionTable().set_size(4096, 1);
        },
        ::testing::ExitedWithCode(1), "Failed to allocate 4096MB for transposition table\\.");
}
#endif

} // namespace
