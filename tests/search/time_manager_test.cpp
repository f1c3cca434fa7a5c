#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <utility>
#include <vector>

#include "search/time_manager.h"

namespace {

// The nodes "searched" so far, as the time manager reads them.
struct SearchedNodes final : NodeTotal {
    uint64_t total_nodes() const override { return count; }
    uint64_t count = 0;
};

class TimeManagerTest : public ::testing::Test {
protected:
    // The main thread's side of the time check.
    SearchedNodes searched;
    uint64_t& searched_nodes = searched.count;
    TimeSettings settings;
    int calls_count = 0;
    std::atomic<bool> stop_flag{false};
    std::atomic<bool> ponder_flag{false};
    std::atomic<bool> stop_on_ponderhit{false};
    TimeCheckContext context{calls_count, stop_flag, ponder_flag, stop_on_ponderhit, searched};
};

TEST_F(TimeManagerTest, OptimumAndMaximumFollowTheClock) {
    const struct {
        Color us;
        int64_t time;
        int movestogo;
        bool ponder;
        int64_t optimum, maximum;
    } cases[] = {
        // 480 ms usable: 0.015675 of it, at most 4 times that.
        {White, 1000, 0, false, 7, 28},
        {Black, 1000, 0, false, 7, 28},
        // Pondering adds a quarter to the optimum only.
        {White, 1000, 0, true, 8, 28},
        // Last move before the control: 80% of the clock, capped at 0.8 x 600 - 10.
        {White, 600, 1, false, 456, 470},
    };
    for (const auto& c : cases) {
        settings.ponder = c.ponder;
        SearchLimits limits;
        limits.time[c.us] = c.time;
        limits.mark_given(SearchLimits::clock_of(c.us));
        limits.movestogo = c.movestogo;
        TimeManager tm;
        tm.set_limits(limits, settings, c.us, 0);
        EXPECT_EQ(tm.optimum_time, c.optimum) << c.time << " mtg " << c.movestogo << " ponder " << c.ponder;
        EXPECT_EQ(tm.maximum_time, c.maximum) << c.time << " mtg " << c.movestogo << " ponder " << c.ponder;
    }
}

TEST_F(TimeManagerTest, NodesAsTimeKeepsOneBudgetPerGame) {
    settings.nodes_per_ms = 10;
    TimeManager tm;
    SearchLimits limits;
    limits.time[White] = 1000;
    limits.mark_given(Limit::WhiteTime);
    limits.inc[White] = 100;
    tm.set_limits(limits, settings, White, 0);
    EXPECT_EQ(tm.available_nodes, 10000);
    EXPECT_EQ(limits.time[White], 10000);
    EXPECT_EQ(limits.inc[White], 1000);
    EXPECT_EQ(limits.node_rate, 10);
    searched_nodes = 3000;
    EXPECT_EQ(tm.elapsed(searched), 3000);
    tm.account_nodes(limits, White, searched_nodes);
    EXPECT_EQ(tm.available_nodes, 8000);

    // The clock of the next move is ignored: the budget carries over.
    SearchLimits next;
    next.time[White] = 50000;
    next.mark_given(Limit::WhiteTime);
    tm.set_limits(next, settings, White, 2);
    EXPECT_EQ(next.time[White], 8000);

    tm.reset_node_budget();
    SearchLimits new_game;
    new_game.time[White] = 50000;
    new_game.mark_given(Limit::WhiteTime);
    tm.set_limits(new_game, settings, White, 0);
    EXPECT_EQ(new_game.time[White], 500000);
}

// The node at which a search with a node limit is stopped, one node per call.
TEST_F(TimeManagerTest, NodeLimitBelow1024IsCheckedAtEveryNode) {
    const struct {
        uint64_t nodes;
        uint64_t stopped_at;
    } cases[] = {{1, 1}, {500, 500}, {1023, 1023}, {5000, 5001}, {2000000, 2000897}};
    for (const auto& c : cases) {
        SearchLimits limits;
        limits.nodes = c.nodes;
        limits.mark_given(Limit::Nodes);
        limits.start_time = now_ms();
        TimeManager tm;
        tm.set_limits(limits, settings, White, 0);
        calls_count = 0;
        stop_flag = false;
        for (searched_nodes = 1; searched_nodes < 3000000; ++searched_nodes) {
            tm.time_check(context);
            if (stop_flag)
                break;
        }
        EXPECT_EQ(searched_nodes, c.stopped_at) << c.nodes;
    }
}

TEST_F(TimeManagerTest, TimeCheckStopsOnMoveTimeAndMaximumButNeverWhilePondering) {
    const struct {
        int64_t movetime, wtime, spent;
        bool pondering, stop_after_ponderhit;
        bool stops;
    } cases[] = {
        {50, 0, 100, false, false, true}, // move time without a clock
        {500, 0, 100, false, false, false},
        {50, 0, 100, true, false, false},  // only the controller ends a ponder search
        {0, 100000, 0, false, true, true}, // ponderhit after the iterations asked to stop
        {0, 100000, 0, false, false, false},
        {0, 1000, 30, false, false, true}, // past the 28 ms maximum, with 10 ms to spare
        {0, 1000, 10, false, false, false},
    };
    for (const auto& c : cases) {
        SearchLimits limits;
        // 0 stands for a limit not given here.
        limits.movetime = c.movetime;
        limits.time[White] = c.wtime;
        if (c.movetime)
            limits.mark_given(Limit::MoveTime);
        if (c.wtime)
            limits.mark_given(Limit::WhiteTime);
        limits.start_time = now_ms() - c.spent;
        TimeManager tm;
        tm.set_limits(limits, settings, White, 0);
        calls_count = 0;
        stop_flag = false;
        ponder_flag = c.pondering;
        stop_on_ponderhit = c.stop_after_ponderhit;
        tm.time_check(context);
        EXPECT_EQ(stop_flag, c.stops) << "movetime " << c.movetime << " wtime " << c.wtime << " spent " << c.spent;
        EXPECT_EQ(calls_count, 1024);
    }
}

// The controller's clock allows the move time; the Move Overhead of getting
// the answer to it is taken off, down to 1 ms.
TEST_F(TimeManagerTest, FixedMoveTimeLosesTheMoveOverhead) {
    const struct {
        int64_t movetime;
        int overhead;
        int64_t spent;
        bool stops;
    } cases[] = {
        {50, 10, 42, true}, {50, 10, 30, false}, {50, 0, 35, false},    {50, 0, 51, true},
        {5, 10, 2, true},   {-5, 10, 2, true},   {5000, 5000, 2, true},
    };
    for (const auto& c : cases) {
        settings.move_overhead = c.overhead;
        SearchLimits limits;
        limits.movetime = c.movetime;
        limits.mark_given(Limit::MoveTime);
        limits.start_time = now_ms() - c.spent;
        TimeManager tm;
        tm.set_limits(limits, settings, White, 0);
        calls_count = 0;
        stop_flag = false;
        tm.time_check(context);
        EXPECT_EQ(stop_flag, c.stops) << "movetime " << c.movetime << " overhead " << c.overhead << " spent "
                                      << c.spent;
    }
}

// Clock inputs of any size: cut to a range in which no product overflows
// (the sanitizer build ends on signed overflow), so every value past the cut
// gives the same limits, and moves to go below 1 count as none.
TEST_F(TimeManagerTest, ClockInputsAreCutBeforeAnyArithmetic) {
    const int64_t huge[] = {int64_t(1e15), int64_t(1e17), INT64_MAX};
    for (const int nodestime : {0, 10000}) {
        settings.nodes_per_ms = nodestime;
        std::vector<std::pair<int64_t, int64_t>> results;
        for (int64_t time : huge)
            for (int movestogo : {0, -5}) {
                SearchLimits limits;
                limits.time[White] = limits.inc[White] = time;
                limits.mark_given(Limit::WhiteTime);
                limits.movestogo = movestogo;
                TimeManager tm;
                tm.set_limits(limits, settings, White, 40);
                EXPECT_GT(tm.optimum_time, 0) << time;
                EXPECT_GE(tm.maximum_time, tm.optimum_time) << time;
                tm.account_nodes(limits, White, 1000);
                results.emplace_back(tm.optimum_time, tm.maximum_time);
            }
        for (const auto& r : results)
            EXPECT_EQ(r, results.front()) << "nodestime " << nodestime;
    }

    // The smallest Slow Mover scales the time left to below 1 ms; with an
    // overdrawn node budget a division by it would give no finite limit.
    settings = {.move_overhead = 5000, .slow_mover = 10, .nodes_per_ms = 600, .ponder = true};
    for (int movestogo : {0, 3}) {
        TimeManager overdrawn;
        overdrawn.available_nodes = -5000;
        SearchLimits limits;
        limits.time[White] = 1000;
        limits.mark_given(Limit::WhiteTime);
        limits.movestogo = movestogo;
        overdrawn.set_limits(limits, settings, White, 20);
        EXPECT_LE(overdrawn.optimum_time, 0) << movestogo;
        EXPECT_GT(overdrawn.optimum_time, -1000000) << movestogo;
        EXPECT_LE(overdrawn.maximum_time, 0) << movestogo;
        EXPECT_GT(overdrawn.maximum_time, -1000000) << movestogo;
    }
    settings = {};

    // A negative or zero clock still manages time: no time is left.
    SearchLimits flagged;
    flagged.time[White] = -100;
    flagged.time[Black] = INT64_MIN;
    flagged.mark_given(Limit::WhiteTime);
    flagged.mark_given(Limit::BlackTime);
    TimeManager tm;
    tm.set_limits(flagged, settings, White, 0);
    calls_count = 0;
    stop_flag = false;
    tm.time_check(context);
    EXPECT_TRUE(stop_flag);
}

// A clock, node count or move time of 0 is a limit like any other: the first
// check stops the search, also with an increment or moves to go to come.
TEST_F(TimeManagerTest, ZeroLimitsStopAtTheFirstCheck) {
    const struct {
        const char* name;
        Limit limit;
        int64_t inc;
        int movestogo;
    } cases[] = {
        {"wtime 0 winc 100", Limit::WhiteTime, 100, 0},  {"wtime 0 winc 1000", Limit::WhiteTime, 1000, 0},
        {"movestogo 1 wtime 0", Limit::WhiteTime, 0, 1}, {"nodes 0", Limit::Nodes, 0, 0},
        {"movetime 0", Limit::MoveTime, 0, 0},
    };
    for (const auto& c : cases) {
        SearchLimits limits;
        limits.mark_given(c.limit);
        limits.inc[White] = c.inc;
        limits.movestogo = c.movestogo;
        limits.start_time = now_ms() - 1;
        TimeManager tm;
        tm.set_limits(limits, settings, White, 0);
        calls_count = 0;
        stop_flag = false;
        searched_nodes = 1;
        tm.time_check(context);
        EXPECT_TRUE(stop_flag) << c.name;
    }
}

TEST(DebugStats, PrintsOnlyTheCountersThatHaveData) {
    DebugStats stats;
    std::ostringstream empty;
    stats.print_debug_stats(empty);
    EXPECT_EQ(empty.str(), "");

    for (bool hit : {true, true, false})
        stats.record_hit(hit);
    stats.record_hit_if(false, true);
    stats.record_hit_if(true, false);
    stats.record_mean(2);
    stats.record_mean(3);
    std::ostringstream out;
    stats.print_debug_stats(out);
    EXPECT_EQ(out.str(), "Total 4 Hits 2 hit rate (%) 50\nTotal 2 Mean 2.5\n");
}

} // namespace
