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

TEST(EndgameValues, HandComputedFormulas) {
    struct Case {
        const char* fen;
        Value value; // side to move's view
    };
    const Case cases[] = {
        // Lone king: 1276 + edge drive of e5 (90 - 31 - 31) + closeness 140 - 80, boosted.
        {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", Value(11364)},
        {"8/8/8/4k3/8/8/8/R3K3 b - - 0 1", Value(-11364)},
        // Bishop and knight, dark bishop, king in the a1 corner 2 away: 13660 + 2940 - 40.
        {"8/8/8/8/8/2K5/8/k1B1N3 w - - 0 1", Value(16560)},
        // Rook against bishop: edge drive of h8.
        {"1b5k/8/8/8/8/8/8/R3K3 w - - 0 1", Value(90)},
        {"1b5k/8/8/8/8/8/8/R3K3 b - - 0 1", Value(-90)},
        // Rook against knight: edge drive of d5 (28) + farness from a8 (40).
        {"n7/8/8/3k4/8/8/8/R3K3 w - - 0 1", Value(68)},
        // Queen against rook: 1302 + edge drive of e8 (59) + closeness 0.
        {"r3k3/8/8/8/8/8/8/3QK3 w - - 0 1", Value(1361)},
        // Queen against pawn: c2 pawn beside its king holds (closeness 20 only);
        // a d2 pawn does not (+2474).
        {"7K/7Q/8/8/8/8/1kp5/8 w - - 0 1", Value(20)},
        {"7K/8/7Q/8/8/8/2kp4/8 w - - 0 1", Value(2494)},
        // Rook against pawn, each rule: pawn ahead of the strong king (1380 - 3),
        // defender far away (1380 - 4), pawn supported far from the strong king
        // (80 - 8 * 4), and the race formula 200 - 8 * (2 - 1 - 2).
        {"7k/8/8/4p3/8/8/4K3/R7 w - - 0 1", Value(1377)},
        {"7k/8/8/p7/8/8/8/1RK5 w - - 0 1", Value(1376)},
        {"R7/8/8/7K/8/3p4/4k3/8 w - - 0 1", Value(48)},
        {"R7/8/8/8/4K3/3p4/4k3/8 w - - 0 1", Value(208)},
        // Two knights against pawn: 208 + 2 * 90 - 10 * 3.
        {"k7/8/8/4p3/8/8/8/1NN1K3 w - - 0 1", Value(358)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value_of(c.fen), c.value) << c.fen;
}

TEST(EndgameScales, GenericFunctionsByRule) {
    struct Case {
        const char* fen;
        int sf; // white as the strong side, after the material default
    };
    const Case cases[] = {
        // Rook pawns only, all in front of the defending king: draw; not in front: default.
        {"k7/8/8/8/8/P7/P7/7K w - - 0 1", ScaleDraw},
        {"7k/8/8/8/8/P7/P7/7K w - - 0 1", ScaleNormal},
        // Rook pawn with the bishop of the wrong colour and the king on the
        // promotion square: draw; with the right bishop: undecided.
        {"k7/8/8/8/8/P7/8/K1B5 w - - 0 1", ScaleDraw},
        {"k7/8/8/8/8/P7/8/K2B4 w - - 0 1", ScaleNormal},
        // Queen against a rook on its third rank guarded by a pawn beside the
        // king: a fortress; with the rook a rank further up: undecided.
        {"6k1/6p1/5r2/8/8/8/3Q4/4K3 w - - 0 1", ScaleDraw},
        {"6k1/6p1/8/5r2/8/8/3Q4/4K3 w - - 0 1", ScaleNormal},
    };
    for (const Case& c : cases) {
        EvalBoard board(c.fen);
        EXPECT_EQ(probe_material(board.pos)->scale_for(board.pos, White), c.sf) << c.fen;
    }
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
