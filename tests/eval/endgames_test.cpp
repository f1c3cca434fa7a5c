#include <gtest/gtest.h>

#include "eval/classical.h"
#include "eval/endgames.h"
#include "eval/kpk_bitbase.h"
#include "eval/material.h"
#include "eval_board.h"

using namespace Eval;

namespace {

Value value_of(const std::string& fen) {
    EvalBoard board(fen);
    const MaterialEntry& e = *probe_material(board.pos);
    EXPECT_TRUE(e.has_value_function()) << fen;
    return e.has_value_function() ? e.evaluate(board.pos) : NoValue;
}

ScaleFactor scale_of(const std::string& fen, Color strong) {
    EvalBoard board(fen);
    const EndgameBase<ScaleFactor>* f = Endgames.scale_function(board.pos.material_hash());
    EXPECT_NE(f, nullptr) << fen;
    EXPECT_EQ(f ? f->strongSide : strong, strong) << fen;
    return f ? (*f)(board.pos) : ScaleNone;
}

TEST(KpkBitbase, TextbookPositions) {
    struct Case {
        const char* fen;
        Value value; // side to move's view
    };
    const Case cases[] = {
        // King in front of the pawn on the sixth rank wins whoever moves.
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", Value(10208 + 4)},
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", Value(-(10208 + 4))},
        // Opposition: the side to move decides.
        {"8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", DrawValue},
        {"8/4k3/8/4K3/4P3/8/8/8 b - - 0 1", Value(-(10208 + 3))},
        // Rook pawn with the defending king in the corner.
        {"k7/8/1K6/P7/8/8/8/8 w - - 0 1", DrawValue},
        {"k7/8/1K6/P7/8/8/8/8 b - - 0 1", DrawValue},
        // Black as the pawn side: normalised to the same won position.
        {"8/8/8/8/4p3/4k3/8/4K3 b - - 0 1", Value(10208 + 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value_of(c.fen), c.value) << c.fen;
}

TEST(KpkBitbase, MirrorImagesAgree) {
    EXPECT_EQ(value_of("8/8/8/1K6/P7/8/8/7k w - - 0 1"), value_of("8/8/8/6K1/7P/8/8/k7 w - - 0 1"));
    EXPECT_EQ(value_of("8/8/8/1K6/P7/8/8/7k b - - 0 1"), value_of("8/8/8/6K1/7P/8/8/k7 b - - 0 1"));
}

TEST(KpkBitbase, PawnOnSeventhWithPromotionSquareFree) {
    // Pawn side to move, promotion square not covered by the defender: win.
    EXPECT_TRUE(probe_kpk(SqA1, SqB7, SqH1, White));
    // Defender to move beside the unprotected pawn takes it.
    EXPECT_FALSE(probe_kpk(SqA1, SqB7, SqC7, Black));
}

TEST(EndgameValues, DrawsAndBareKings) {
    EXPECT_EQ(value_of("8/8/8/4k3/8/8/8/1NN1K3 w - - 0 1"), DrawValue);
    EXPECT_EQ(value_of("8/8/8/4k3/8/8/8/1NN1K3 b - - 0 1"), DrawValue);

    const Value kqk = value_of("8/8/8/4k3/8/8/8/Q3K3 w - - 0 1");
    EXPECT_GE(kqk, KnownWinValue);
    EXPECT_LE(kqk, TbWinInMaxPlyValue - 1);
    // Stalemated bare king to move.
    EXPECT_EQ(value_of("k7/8/1Q6/8/8/8/8/7K b - - 0 1"), DrawValue);

    // Bishops on one colour cannot mate; on both colours they can.
    EXPECT_LT(value_of("8/8/8/4k3/8/4B3/8/2B1K3 w - - 0 1"), KnownWinValue);
    EXPECT_GE(value_of("8/8/8/4k3/8/8/8/2B1KB2 w - - 0 1"), KnownWinValue);
}

TEST(EndgameValues, BishopAndKnightDriveToTheRightCorner) {
    // Dark-squared bishop: a1 and h8 are the mating corners.
    const Value rightCorner = value_of("8/8/8/8/8/2K5/8/k1B1N3 w - - 0 1");
    const Value wrongCorner = value_of("8/8/8/8/8/5K2/8/2B1N2k w - - 0 1");
    EXPECT_GT(rightCorner, wrongCorner);
    EXPECT_GE(wrongCorner, KnownWinValue);
}

TEST(EndgameScales, RookEndings) {
    // Rook behind the a7 pawn, defending king on g7, rook on a1: a draw.
    EXPECT_EQ(scale_of("R7/P5k1/8/2K5/8/8/8/r7 w - - 0 1", White), ScaleDraw);
    // Two blocked pawns against one with the king in front: 7 * r, r = 4.
    EXPECT_EQ(scale_of("1r6/6k1/6p1/6P1/5P2/8/8/R5K1 w - - 0 1", White), ScaleFactor(28));
    // Rook and pawn against bishop only matters for rook pawns.
    EXPECT_EQ(scale_of("8/8/4k3/8/3P4/8/2b5/R3K3 w - - 0 1", White), ScaleNone);
    EXPECT_EQ(scale_of("r3k3/8/8/3p4/2B5/4K3/8/8 b - - 0 1", Black), ScaleNone);
}

TEST(EndgameScales, BishopEndings) {
    // Opposite-coloured bishops with one pawn: a draw.
    EXPECT_EQ(scale_of("4k3/8/8/2b5/3P4/8/8/3BK3 w - - 0 1", White), ScaleDraw);
    // Same colour, defending king not in front: undecided.
    EXPECT_EQ(scale_of("7k/8/8/3b4/3P4/8/8/3BK3 w - - 0 1", White), ScaleNone);
    // Knight defends with its king on the pawn's file ahead of it.
    EXPECT_EQ(scale_of("3k4/8/8/3P4/8/8/5n2/3BK3 w - - 0 1", White), ScaleDraw);
}

TEST(EndgameRegistry, RegisteringAgainReplacesTheObjects) {
    EvalBoard board("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1");
    const Key key = board.pos.material_hash();
    EndgameRegistry registry;
    registry.register_all();
    const EndgameBase<Value>* first = registry.value_function(key);
    ASSERT_NE(first, nullptr);
    registry.register_all();
    EXPECT_NE(registry.value_function(key), first);
    EXPECT_EQ(registry.scale_function(key), nullptr);
}

} // namespace
