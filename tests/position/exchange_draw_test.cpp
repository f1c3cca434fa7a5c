#include <gtest/gtest.h>

#include "movegen/position_rules.h"
#include "test_board.h"

namespace {

// The highest threshold each move still reaches: f(v) is true and f(v + 1) false.
TEST(Exchange, ExactThresholds) {
    struct Case {
        const char* fen;
        Move move;
        int best;
    };
    const Case cases[] = {
        // Pawn takes an undefended knight.
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", make_move(SqE4, SqD5), KnightValueMg},
        // Queen takes a pawn defended by a pawn.
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", make_move(SqD1, SqD5), PawnValueMg - QueenValueMg},
        // Rook takes a pawn defended by a knight, which recaptures.
        {"4k3/4n3/8/3p4/8/8/7Q/3RK3 w - - 0 1", make_move(SqD1, SqD5), PawnValueMg - RookValueMg},
        // The same knight pinned to its king by the queen stays out.
        {"4k3/4n3/8/3p4/8/8/4Q3/3RK3 w - - 0 1", make_move(SqD1, SqD5), PawnValueMg},
        // The pinner itself captures: the pin is gone and the knight joins.
        {"4k3/4n3/8/3p4/4Q3/8/8/3RK3 w - - 0 1", make_move(SqE4, SqD5), PawnValueMg - QueenValueMg + KnightValueMg},
        // Rook behind rook (x-ray) wins the defended pawn back.
        {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", make_move(SqD2, SqD5), PawnValueMg},
        // A king may recapture only on an undefended square.
        {"8/8/8/8/8/3k4/3p4/3R3K w - - 0 1", make_move(SqD1, SqD2), PawnValueMg - RookValueMg},
        {"8/8/8/8/8/1N1k4/3p4/3R3K w - - 0 1", make_move(SqD1, SqD2), PawnValueMg},
        {"4k3/8/8/8/8/8/3pq3/3R3K w - - 0 1", make_move(SqD1, SqD2), PawnValueMg - RookValueMg},
    };
    for (const Case& c : cases) {
        TestBoard board(c.fen);
        ASSERT_TRUE(is_pseudo_legal(board.pos, c.move)) << c.fen;
        EXPECT_TRUE(board.pos.exchange_at_least(c.move, c.best)) << c.fen;
        EXPECT_FALSE(board.pos.exchange_at_least(c.move, c.best + 1)) << c.fen;
    }
}

TEST(Exchange, SpecialMovesOnlyBreakEven) {
    struct Case {
        const char* fen;
        Move move;
    };
    const Case cases[] = {
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", make_move<PromotionMove>(SqB7, SqB8, Queen)},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", make_move<EnPassantMove>(SqE5, SqD6)},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", make_move<CastlingMove>(SqE1, SqH1)},
    };
    for (const Case& c : cases) {
        TestBoard board(c.fen);
        EXPECT_TRUE(board.pos.exchange_at_least(c.move, 0)) << c.fen;
        EXPECT_TRUE(board.pos.exchange_at_least(c.move, -500)) << c.fen;
        EXPECT_FALSE(board.pos.exchange_at_least(c.move, 1)) << c.fen;
    }
}

TEST(Draws, FiftyMoveRuleYieldsToMate) {
    EXPECT_FALSE(draw_by_rule(TestBoard("7k/6Q1/6K1/8/8/8/8/8 b - - 100 80").pos, 1));
    EXPECT_TRUE(draw_by_rule(TestBoard("7k/8/8/8/8/8/8/K6Q b - - 100 80").pos, 1));
    EXPECT_TRUE(draw_by_rule(TestBoard("7k/8/8/8/8/8/8/K5Q1 b - - 100 80").pos, 1));
    EXPECT_FALSE(draw_by_rule(TestBoard("7k/8/8/8/8/8/8/K5Q1 b - - 99 80").pos, 1));
}

TEST(Draws, RepetitionCountsInsideTheSearch) {
    TestBoard board(StartFen);
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"})
        board.play(move);
    // Occurred 4 plies earlier: a draw only when that lies after the root.
    EXPECT_FALSE(draw_by_rule(board.pos, 4));
    EXPECT_TRUE(draw_by_rule(board.pos, 5));
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"})
        board.play(move);
    // The earlier occurrence was itself a repetition: a draw at any ply.
    EXPECT_TRUE(draw_by_rule(board.pos, 1));
}

TEST(Draws, UpcomingRepetition) {
    TestBoard board(StartFen);
    for (const char* move : {"g1f3", "g8f6", "f3g1"})
        board.play(move);
    // ...Ng8 would repeat the start position, which was not itself a repetition.
    for (int ply = 0; ply <= 3; ++ply)
        EXPECT_FALSE(board.pos.upcoming_repetition(ply)) << ply;
    for (int ply = 4; ply <= 6; ++ply)
        EXPECT_TRUE(board.pos.upcoming_repetition(ply)) << ply;

    // ...Ng8 would repeat a position that was itself a repetition: true at any ply.
    TestBoard twice(StartFen);
    for (const char* move : {"b1c3", "g8f6", "c3b1", "f6g8", "b1c3", "g8f6", "c3b1"})
        twice.play(move);
    EXPECT_TRUE(twice.pos.upcoming_repetition(1));

    // A pawn move since then makes every earlier position unreachable.
    TestBoard irreversible(StartFen);
    for (const char* move : {"g1f3", "g8f6", "f3g1", "e7e5"})
        irreversible.play(move);
    EXPECT_FALSE(irreversible.pos.upcoming_repetition(10));
}

} // namespace
