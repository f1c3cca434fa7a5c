#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/option_registry.h"
#include "movegen/movegen.h"
#include "platform/numa.h"
#include "search/main_thread.h"
#include "search/quiescence.h"
#include "search/search_frame.h"
#include "search/time_manager.h"
#include "search_test_support.h"
#include "threads/thread_pool.h"

namespace {

class ThreadPoolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_search_test_tables();
        Options["Hash"].assign("4");
        Threads.set_thread_count(4);
    }
    static void TearDownTestSuite() { Threads.set_thread_count(1); }

    // A short search on every thread (under the thread sanitizer this is the
    // multi-threaded run it checks).
    static void search(const std::string& fen, int depth) {
        StateListPtr states = std::make_unique<StateList>(1);
        Position pos;
        pos.set_from_fen(fen, false, states->back(), Threads.main());
        SearchLimits limits;
        limits.start_time = now_ms();
        limits.depth = depth;
        limits.mark_given(Limit::Depth);
        Threads.start_search(pos, states, limits, false);
        Threads.main()->wait_for_idle();
    }

    static void set_result(std::size_t thread, Move move, int score, int depth) {
        Thread* th = Threads[thread];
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
                     Threads.main());
    SearchLimits limits;
    limits.start_time = now_ms();
    limits.infinite = 1;
    Threads.start_search(pos, states, limits, false);

    const auto all_searched = [] {
        for (Thread* th : Threads)
            if (th->node_count.load() == 0)
                return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!all_searched() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Threads.stop_flag = true;
    Threads.main()->wait_for_idle();

    for (Thread* th : Threads) {
        EXPECT_GT(th->node_count.load(), 0u) << th->index;
        EXPECT_TRUE(is_real_move(th->root_moves[0].pv[0]));
    }
}

// Setting the same count keeps every thread (a position pointing at the main
// thread stays valid) but still clears the statistics.
TEST_F(ThreadPoolTest, AnUnchangedCountKeepsTheThreads) {
    const std::vector<Thread*> before(Threads.begin(), Threads.end());
    StatEntry<10692>& entry = Threads.main()->capture_history.entry[WhiteKnight][SqF3][Pawn];
    entry.apply_bonus(100);
    EXPECT_TRUE(Threads.set_thread_count(before.size()));
    EXPECT_EQ(std::vector<Thread*>(Threads.begin(), Threads.end()), before);
    EXPECT_EQ(int(entry), 0);
}

TEST_F(ThreadPoolTest, VotesAddUpWeightedByDepth) {
    const Move a = make_move(SqE2, SqE4), b = make_move(SqD2, SqD4);
    // b has the best single result, but a has more weight from two threads.
    set_result(0, a, 20, 10);
    set_result(1, b, 40, 10);
    set_result(2, a, 20, 10);
    set_result(3, b, 10, 1);
    EXPECT_EQ(pick_best_thread()->root_moves[0].pv[0], a);
    // Deeper results count more.
    set_result(3, b, 10, 40);
    EXPECT_EQ(pick_best_thread()->root_moves[0].pv[0], b);
}

TEST_F(ThreadPoolTest, MateScoresWinTheVote) {
    const Move a = make_move(SqE2, SqE4), b = make_move(SqD2, SqD4), c = make_move(SqC2, SqC4);
    set_result(0, a, 50, 20);
    set_result(1, a, 50, 20);
    set_result(2, b, mate_in(7), 3);
    set_result(3, a, 50, 20);
    EXPECT_EQ(pick_best_thread(), Threads[2]);
    // Between two mates the shorter one wins.
    set_result(3, c, mate_in(3), 2);
    EXPECT_EQ(pick_best_thread(), Threads[3]);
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

// Quiescence on the main thread's statistics, three plies from the root.
Value quiesce_at(const std::string& fen, Depth depth) {
    PositionState st;
    Position pos;
    pos.set_from_fen(fen, false, st, Threads.main());
    SearchFrame stack[FramesBeforeRoot + 4] = {};
    SearchFrame* ss = stack + FramesBeforeRoot;
    for (int i = 1; i <= FramesBeforeRoot; ++i)
        (ss - i)->cont_table = Threads.main()->follow_up_history->sentinel();
    ss->ply = 3;
    return quiesce<NonPV>(pos, ss, Value(-100), Value(-99), depth);
}

TEST_F(ThreadPoolTest, QuiescenceSeesMateButNotStalemate) {
    // Mated even below the check depth: every evasion is tried.
    EXPECT_EQ(quiesce_at("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", -3), mated_in(3));
    // Stalemate is not detected: black stands pat on a lost evaluation, which
    // is still far from a mate score.
    const Value v = quiesce_at("7k/5Q2/6K1/8/8/p7/P7/8 b - - 0 1", -1);
    EXPECT_LT(v, Value(-99));
    EXPECT_GT(v, -TbWinInMaxPlyValue);
}

} // namespace
