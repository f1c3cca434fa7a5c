#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "movegen/movegen.h"
#include "movegen/position_rules.h"
#include "search/history.h"
#include "search/move_selector.h"
#include "search_test_support.h"
#include "threads/transposition_table.h"

namespace {

Move mv(Square from, Square to) { return make_move(from, to); }

// Zeroed statistics as a fresh thread has them.
struct Statistics {
    // The selector wants an array of plain pointers, so continuations borrows what tables owns.
    // The pointers stay valid as long as this object lives.
    Statistics() {
        for (auto& t : tables)
            t = std::make_unique<PieceToTable>();
        for (int i = 0; i < SelectorContinuations; ++i)
            continuations[i] = tables[i].get();
    }
    std::unique_ptr<FromToHistory> fromTo = std::make_unique<FromToHistory>();
    std::unique_ptr<PlyHistory> ply = std::make_unique<PlyHistory>();
    std::unique_ptr<CaptureHistory> captures = std::make_unique<CaptureHistory>();
    std::unique_ptr<PieceToTable> tables[SelectorContinuations];
    const PieceToTable* continuations[SelectorContinuations];
};

// NoMove is the selector's end signal. The skip flag is given anew on each call, so a search could
// change it midway, though here it stays fixed.
std::vector<Move> drain(MoveSelector& mp, bool skipQuiets = false) {
    std::vector<Move> moves;
    for (Move m; (m = mp.pick_next(skipQuiets)) != NoMove;)
        moves.push_back(m);
    return moves;
}

// Being a set, the result hides duplicates and order. Tests that care about duplicates also
// compare sizes with the drained vector.
template <GenKind K>
std::set<Move> generated(const Position& pos) {
    std::set<Move> s;
    for (const ScoredMove& m : MoveList<K>(pos))
        s.insert(m.move);
    return s;
}

class MoveSelectorTest : public ::testing::Test {
protected:
    // Runs once before the first test of the fixture, as positions and move generation need the
    // tables.
    static void SetUpTestSuite() { init_search_test_tables(); }

    MoveSelector main_selector(const Position& pos, Move hashMove, Move counter = NoMove,
                               std::vector<Move> killers = {NoMove, NoMove}, Depth depth = 5) {
        return MoveSelector(pos, table, hashMove, depth, stats.fromTo.get(), stats.ply.get(), stats.captures.get(),
                            stats.continuations, counter, killers.data(), 10);
    }

    Statistics stats;
    // Never sized: nothing is prefetched.
    TranspositionTable table;
};

// Every pseudo-legal move exactly once, whatever the hash move is.
TEST_F(MoveSelectorTest, ReturnsEachMoveOnceAndIgnoresUnusableHashMoves) {
    const TestPosition t("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10");
    const std::set<Move> all = generated<NonEvasions>(t.pos);
    for (Move hash : {NoMove, mv(SqE2, SqA6), mv(SqE1, SqE3), Move(0x7FFF)}) {
        std::vector<Move> killers = {mv(SqA2, SqA3), mv(SqA2, SqA4)};
        MoveSelector mp = main_selector(t.pos, hash, mv(SqG2, SqG3), killers);
        const std::vector<Move> moves = drain(mp);
        EXPECT_EQ(moves.size(), all.size()) << int(hash);
        EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()), all);
        if (is_pseudo_legal(t.pos, hash) && hash) {
            EXPECT_EQ(moves.front(), hash);
        }
    }
}

// Qxd5 loses the queen to exd5: it is set aside and comes after every quiet move.
TEST_F(MoveSelectorTest, LosingCaptureComesLast) {
    const TestPosition t("4k3/8/4p3/3p4/8/8/7P/3QK3 w - - 0 1");
    MoveSelector mp = main_selector(t.pos, NoMove);
    const std::vector<Move> moves = drain(mp);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), mv(SqD1, SqD5));
}

// Killers and the countermove come right after the captures; a countermove
// equal to a killer is tried once and never again among the quiets.
TEST_F(MoveSelectorTest, RefutationsInOrderAndNotRepeated) {
    const TestPosition t("4k3/8/8/8/8/8/PP6/4K3 w - - 0 1");
    const Move k0 = mv(SqA2, SqA3), k1 = mv(SqB2, SqB4);
    // No capture exists in this position, so the killers take slots 0 and 1. The first counter
    // equals a killer and must vanish; the second is new and takes slot 2.
    for (Move counter : {k0, mv(SqE1, SqD1)}) {
        MoveSelector mp = main_selector(t.pos, NoMove, counter, {k0, k1});
        const std::vector<Move> moves = drain(mp);
        EXPECT_EQ(moves[0], k0);
        EXPECT_EQ(moves[1], k1);
        if (counter != k0) {
            EXPECT_EQ(moves[2], counter);
        }
        EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()).size(), moves.size());
        EXPECT_EQ(moves.size(), generated<NonEvasions>(t.pos).size());
    }
}

// With skip-quiets the selector goes from the refutations to the bad captures.
TEST_F(MoveSelectorTest, SkipQuietsGoesStraightToBadCaptures) {
    const TestPosition t("4k3/8/4p3/3p4/8/8/7P/3QK3 w - - 0 1");
    const Move killer = mv(SqH2, SqH3);
    MoveSelector mp = main_selector(t.pos, NoMove, NoMove, {killer, NoMove});
    // The losing queen capture is set aside when captures are tried, so the killer comes out
    // first. The other quiet moves, such as h2h4, never appear.
    EXPECT_EQ(mp.pick_next(true), killer);
    EXPECT_EQ(mp.pick_next(true), mv(SqD1, SqD5));
    EXPECT_EQ(mp.pick_next(true), NoMove);
}

TEST_F(MoveSelectorTest, QuiescenceStagesFollowTheDepth) {
    // White can capture on d5 (pawn) and b7 (knight), and check with Ra8.
    const TestPosition t("4k3/1n6/8/3p4/4P3/8/8/RR2K3 w - - 0 1");
    auto q = [&](Depth depth, Square recapture) {
        MoveSelector mp(t.pos, table, NoMove, depth, stats.fromTo.get(), stats.captures.get(), stats.continuations,
                        recapture);
        return drain(mp);
    };
    const std::set<Move> captures = generated<Captures>(t.pos);
    const std::set<Move> checks = generated<QuietChecks>(t.pos);
    ASSERT_FALSE(checks.empty());

    const std::vector<Move> noChecks = q(QsDepthNoChecks, SqD5);
    EXPECT_EQ(std::set<Move>(noChecks.begin(), noChecks.end()), captures);

    const std::vector<Move> withChecks = q(QsDepthChecks, SqD5);
    EXPECT_EQ(withChecks.size(), captures.size() + checks.size());
    EXPECT_TRUE(checks.count(withChecks.back()));

    EXPECT_EQ(q(QsDepthRecaptures, SqD5), std::vector<Move>{mv(SqE4, SqD5)});
    EXPECT_EQ(q(QsDepthRecaptures, SqB7), std::vector<Move>{mv(SqB1, SqB7)});
}

TEST_F(MoveSelectorTest, EvasionsPutCapturesFirst) {
    // The rook on e2 checks; Qxe2 captures it.
    const TestPosition t("4k3/8/8/8/8/8/3Kr2q/4Q3 w - - 0 1");
    const Move hash = mv(SqD2, SqD3);
    MoveSelector mp = main_selector(t.pos, hash);
    const std::vector<Move> moves = drain(mp);
    EXPECT_EQ(moves.front(), hash);
    // The hash move holds slot 0 although it is a quiet king step, so the first capture is
    // expected in slot 1.
    EXPECT_TRUE(t.pos.is_capture(moves[1]));
    EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()), generated<Evasions>(t.pos));
}

TEST(PartialSort, SortsOnlyMovesAtTheLimitKeepingTies) {
    ScoredMove m[] = {{Move(1), 5}, {Move(2), -10}, {Move(3), 7}, {Move(4), 5}, {Move(5), -20}, {Move(6), 0}};
    // Move 3 goes to the front, move 4 lands behind move 1 with the same value 5, and move 6 just
    // meets the limit of 0. Each insertion pushes move 2 further back, which leaves the tail as 5,
    // 2.
    sort_partially(m, m + 6, 0);
    const std::vector<int> order = {3, 1, 4, 6};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(int(m[i].move), order[i]) << i;
    // The moves below the limit are displaced, not sorted.
    EXPECT_EQ(int(m[4].move), 5);
    EXPECT_EQ(int(m[5].move), 2);
}

// The order sort_partially must give: an insertion sort of the moves at the
// limit into a sorted front that always starts with the first move.
void insertion_sort_partially(ScoredMove* begin, ScoredMove* end, int limit) {
    // The first move belongs to the front even when it is below the limit; later moves at the
    // limit are then placed ahead of it by value.
    for (ScoredMove *sortedEnd = begin, *p = begin + 1; p < end; ++p)
        if (p->value >= limit) {
            // The move just behind the sorted front gives up its slot and goes where the taken one
            // stood.
            ScoredMove taken = *p, *q;
            *p = *++sortedEnd;
            // The strict comparison stops at an equal value, so ties keep their earlier order.
            for (q = sortedEnd; q != begin && (q - 1)->value < taken.value; --q)
                *q = *(q - 1);
            *q = taken;
        }
}

TEST(PartialSort, GivesTheOrderOfAnInsertionSortOnRandomLists) {
    std::mt19937 rng(17);
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = int(rng() % 70);
        // Few distinct values make ties common.
        const int spread = trial % 3 == 0 ? 5 : 60000;
        // Moves are numbered from 1 without repeats, so comparing them also reveals ties that
        // changed places. A spread of 5 gives values from -2 to 2, and the limit is drawn from the
        // same range.
        std::vector<ScoredMove> moves(n);
        for (int i = 0; i < n; ++i)
            moves[i] = {Move(i + 1), int(rng() % spread) - spread / 2};
        const int limit = int(rng() % spread) - spread / 2;
        std::vector<ScoredMove> expected = moves;
        insertion_sort_partially(expected.data(), expected.data() + n, limit);
        sort_partially(moves.data(), moves.data() + n, limit);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(moves[i].move, expected[i].move) << "trial " << trial << ", slot " << i;
    }
}

// An entry moves by the bonus minus its own value times the bonus size over 13365. At 13365 a
// positive bonus cancels out completely, so the limit holds.
TEST(History, BonusRuleAndLimits) {
    StatEntry<13365> e;
    e.set(13365);
    e.apply_bonus(MaxHistoryBonus);
    EXPECT_EQ(int(e), 13365);
    e.set(0);
    e.apply_bonus(history_bonus(14));
    EXPECT_EQ(int(e), 4204);
    e.apply_bonus(-4204);
    // The pull is 4204 * 4204 / 13365 = 1322 after truncation, so the entry ends at -1322 and not
    // at 0.
    EXPECT_EQ(int(e), 4204 - 4204 - 4204 * 4204 / 13365);
    EXPECT_EQ(history_bonus(1), 31);
    // The bonus does not keep growing: it is 4204 for 14 and only 66 for 15.
    EXPECT_EQ(history_bonus(15), 66);
}

} // namespace
