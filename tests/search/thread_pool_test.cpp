#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "movegen/movegen.h"
#include "platform/numa.h"
#include "search/main_thread.h"
#include "search/quiescence.h"
#include "search/search_frame.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "search_test_support.h"
#include "threads/transposition_table.h"

namespace {

// Four search threads on a small table, reporting nothing.
struct TestPool {
    TestPool() {
        tt.set_size(4, 1);
        threads.set_thread_count(4);
    }
    TranspositionTable tt;
    SilentReport report;
    ThreadPool threads{tt, report};
};

class ThreadPoolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_search_test_tables();
        pool = new TestPool;
    }
    static void TearDownTestSuite() {
        delete pool;
        pool = nullptr;
    }
    static inline TestPool* pool = nullptr;
    static ThreadPool& pool_threads() { return pool->threads; }
    static Thread* best_thread() { return pick_best_thread({pool_threads().begin(), pool_threads().end()}); }

    // A short search on every thread (under the thread sanitizer this is the
    // multi-threaded run it checks).
    static void search(const std::string& fen, int depth) {
        StateListPtr states = std::make_unique<StateList>(1);
        Position pos;
        pos.set_from_fen(fen, false, states->back(), pool_threads().main());
        SearchLimits limits;
        limits.start_time = now_ms();
        limits.depth = depth;
        limits.mark_given(Limit::Depth);
        pool_threads().start_search(pos, states, limits, SearchSettings(), false);
        pool_threads().main()->wait_for_idle();
    }

    static void set_result(std::size_t thread, Move move, int score, int depth) {
        Thread* th = pool_threads()[thread];
        th->root_moves.assign(1, RootMove(move));
        th->root_moves[0].score = Value(score);
        th->completed_depth = depth;
    }
};

// An infinite search runs until every thread has searched (a loaded machine
// may schedule helper threads late), then `stop` ends it. Only the atomic node
// counters are read while the threads run.
TEST_F(ThreadPoolTest, EveryThreadSearches) {
    StateListPtr states = std::make_unique<StateList>(1);
    Position pos;
    pos.set_from_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10", false, states->back(),
                     pool_threads().main());
    SearchLimits limits;
    limits.start_time = now_ms();
    limits.infinite = 1;
    pool_threads().start_search(pos, states, limits, SearchSettings(), false);

    const auto all_searched = [] {
        for (Thread* th : pool_threads())
            if (th->node_count.load() == 0)
                return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!all_searched() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pool_threads().stop();
    pool_threads().main()->wait_for_idle();

    for (Thread* th : pool_threads()) {
        EXPECT_GT(th->node_count.load(), 0u) << th->index;
        EXPECT_TRUE(is_real_move(th->root_moves[0].pv[0]));
    }
}

// Setting the same count keeps every thread (a position pointing at the main
// thread stays valid) but still clears the statistics.
TEST_F(ThreadPoolTest, AnUnchangedCountKeepsTheThreads) {
    const std::vector<Thread*> before(pool_threads().begin(), pool_threads().end());
    StatEntry<10692>& entry = pool_threads().main()->capture_history.entry[WhiteKnight][SqF3][Pawn];
    entry.apply_bonus(100);
    EXPECT_TRUE(pool_threads().set_thread_count(before.size()));
    EXPECT_EQ(std::vector<Thread*>(pool_threads().begin(), pool_threads().end()), before);
    EXPECT_EQ(int(entry), 0);
}

TEST_F(ThreadPoolTest, VotesAddUpWeightedByDepth) {
    const Move a = make_move(SqE2, SqE4), b = make_move(SqD2, SqD4);
    // b has the best single result, but a has more weight from two threads.
    set_result(0, a, 20, 10);
    set_result(1, b, 40, 10);
    set_result(2, a, 20, 10);
    set_result(3, b, 10, 1);
    EXPECT_EQ(best_thread()->root_moves[0].pv[0], a);
    // Deeper results count more.
    set_result(3, b, 10, 40);
    EXPECT_EQ(best_thread()->root_moves[0].pv[0], b);
}

TEST_F(ThreadPoolTest, MateScoresWinTheVote) {
    const Move a = make_move(SqE2, SqE4), b = make_move(SqD2, SqD4), c = make_move(SqC2, SqC4);
    set_result(0, a, 50, 20);
    set_result(1, a, 50, 20);
    set_result(2, b, mate_in(7), 3);
    set_result(3, a, 50, 20);
    EXPECT_EQ(best_thread(), pool_threads()[2]);
    // Between two mates the shorter one wins.
    set_result(3, c, mate_in(3), 2);
    EXPECT_EQ(best_thread(), pool_threads()[3]);
}

TEST(ProcessorGroups, NodeAssignment) {
    const std::vector<int> twoNodes = ProcessorGroups::node_assignment({2, 8, 16});
    const std::vector<int> expected = {0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    EXPECT_EQ(twoNodes, expected);
    EXPECT_TRUE(ProcessorGroups::node_assignment({1, 8, 16}).empty());
    EXPECT_TRUE(ProcessorGroups::node_assignment({0, 0, 0}).empty());
}

} // namespace

namespace {

// Quiescence on a thread's statistics, three plies from the root.
Value quiesce_at(Thread& thread, const std::string& fen, Depth depth) {
    PositionState st;
    Position pos;
    pos.set_from_fen(fen, false, st, &thread);
    SearchFrame stack[FramesBeforeRoot + 4] = {};
    SearchFrame* ss = stack + FramesBeforeRoot;
    for (int i = 1; i <= FramesBeforeRoot; ++i)
        (ss - i)->cont_table = thread.follow_up_history->sentinel();
    ss->ply = 3;
    return quiesce<NonPV>(pos, ss, Value(-100), Value(-99), depth);
}

TEST_F(ThreadPoolTest, QuiescenceSeesMateButNotStalemate) {
    // Mated even below the check depth: every evasion is tried.
    EXPECT_EQ(quiesce_at(*pool_threads().main(), "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", -3), mated_in(3));
    // Stalemate is not detected: black stands pat on a lost evaluation, which
    // is still far from a mate score.
    const Value v = quiesce_at(*pool_threads().main(), "7k/5Q2/6K1/8/8/p7/P7/8 b - - 0 1", -1);
    EXPECT_LT(v, Value(-99));
    EXPECT_GT(v, -TbWinInMaxPlyValue);
}

} // namespace
