/*
 * Compares the number helpers of the search with fixed results: mate scores shifted between root
 * and node, reductions, move limits and handicap levels. The reduction table is shared by the
 * whole process, so the test that fills it for four threads ends by filling it for one again.
 * Handicap picks vary from call to call and are judged by counts over many calls.
 */
#include <gtest/gtest.h>

#include "search/search_values.h"
#include "search/skill.h"

#include <set>

namespace {

TEST(SearchValues, HashValuesKeepMateDistancesRelativeToTheNode) {
    // A mate in 5 plies found 3 plies from the root is stored as mate in 5 from the node.
    EXPECT_EQ(to_hash_value(mate_in(8), 3), mate_in(5));
    EXPECT_EQ(to_hash_value(mated_in(8), 3), mated_in(5));
    EXPECT_EQ(to_hash_value(Value(500), 3), Value(500));
    EXPECT_EQ(from_hash_value(mate_in(5), 3, 0), mate_in(8));
    // NoValue is a marker, not a score, so it must pass through without a shift.
    EXPECT_EQ(from_hash_value(NoValue, 3, 0), NoValue);
}

TEST(SearchValues, MateBeyondTheFiftyMoveLimitIsDowngraded) {
    struct Case {
        Value stored;
        int rule50;
        Value expected;
    };
    // Every row is read 2 plies from the root, which turns mate_in(10) into mate_in(12) and takes
    // 2 off the tablebase win. A downgraded mate lands just outside the mate range.
    const Case cases[] = {
        {mate_in(10), 89, mate_in(12)},                  // 10 <= 99 - 89
        {mate_in(10), 90, Value(MateInMaxPlyValue - 1)}, // 10 > 99 - 90
        {mated_in(10), 90, Value(-MateInMaxPlyValue + 1)},
        {Value(TbWinInMaxPlyValue + 5), 99, Value(TbWinInMaxPlyValue + 3)}, // tablebase wins keep their distance
    };
    for (const Case& c : cases)
        EXPECT_EQ(from_hash_value(c.stored, 2, c.rule50), c.expected) << c.stored << " " << c.rule50;
}

TEST(SearchValues, ReductionTableForOneThread) {
    init_reductions(1);
    const int expected[] = {0, 0, 16, 25, 31, 35, 39, 42, 45, 48, 50};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(ReductionTable[i], expected[i]) << i;
    EXPECT_EQ(ReductionTable[255], 118);
    // 16 * 16 = 256: (256 + 503) / 1024 = 0, and no extra ply below 916.
    EXPECT_EQ(lmr_reduction(false, 2, 2), 0);
    // 48 * 50 = 2400: 2 plies, plus one when not improving.
    EXPECT_EQ(lmr_reduction(true, 9, 10), 2);
    EXPECT_EQ(lmr_reduction(false, 9, 10), 3);
    init_reductions(4);
    EXPECT_GT(ReductionTable[10], 50);
    init_reductions(1);
}

// The results fit (3 + depth * depth) / (2 - improving): 4 / 2 = 2, 4 / 1 = 4 and 28 / 2 = 14.
TEST(SearchValues, FutilityMoveLimit) {
    EXPECT_EQ(futility_move_limit(false, 1), 2);
    EXPECT_EQ(futility_move_limit(true, 1), 4);
    EXPECT_EQ(futility_move_limit(false, 5), 14);
}

TEST(Handicap, LevelsFromElo) {
    EXPECT_NEAR(handicap_float_level(true, 2850, 20), 18.46, 0.01);
    EXPECT_NEAR(handicap_float_level(true, 1350, 20), 0.0096, 0.0005);
    // With false as first argument the level 7 comes back unchanged and the 2850 has no effect.
    EXPECT_EQ(handicap_float_level(false, 2850, 7), 7);
    // 18.46 rounds up when the draw's low ten bits are below 0.46 * 1024.
    EXPECT_EQ(handicap_int_level(18.46, 0), 19);
    EXPECT_EQ(handicap_int_level(18.46, 1023), 18);
    // A whole level has no fraction, so no draw can round it up.
    EXPECT_EQ(handicap_int_level(20, 5), 20);
}

TEST(Handicap, FullStrengthPicksTheBestAndLowLevelsSpread) {
    RootMoves moves;
    for (int i = 0; i < 4; ++i) {
        moves.emplace_back(Move(100 + i));
        moves.back().score = Value(100 - 100 * i);
    }
    Handicap strong{19, NoMove};
    int best = 0;
    for (int i = 0; i < 50; ++i)
        best += handicap_pick(strong, moves, 4) == Move(100);
    EXPECT_GT(best, 25);
    Handicap weak{0, NoMove};
    std::set<Move> chosen;
    for (int i = 0; i < 200; ++i)
        chosen.insert(handicap_pick(weak, moves, 4));
    // One repeated move would leave a single entry in the set.
    EXPECT_GT(chosen.size(), 1u);
}

} // namespace
