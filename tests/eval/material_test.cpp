/*
 * Checks what a material entry holds for a given set of pieces: game phase, imbalance, an exact
 * value function or scaling functions, and default scales out of 64. The tests go through
 * probe_material(), which keeps its entries in the shared test thread's table and recomputes a
 * slot when the stored key differs. Function pointers are compared by address, so the right object
 * for the right colour is required.
 */
#include <gtest/gtest.h>

#include "eval/endgames.h"
#include "eval/material.h"
#include "eval_board.h"

using namespace Eval;

namespace {

// The reference points into the thread's table, not into the local board, so it outlives this
// call. A later probe of other material may reuse the slot, so read the fields before probing
// again.
const MaterialEntry& material_of(const std::string& fen) {
    EvalBoard board(fen);
    return *probe_material(board.pos);
}

TEST(MaterialTable, StartPositionIsFullMiddlegameWithoutImbalance) {
    const MaterialEntry& e = material_of(StartFen);
    EXPECT_EQ(e.phase, 128);
    EXPECT_EQ(e.imbalance, ZeroScore);
    EXPECT_EQ(e.valueFunction, nullptr);
    EXPECT_EQ(e.scaleFunction[White], nullptr);
    EXPECT_EQ(e.scaleFunction[Black], nullptr);
    EXPECT_EQ(e.defaultScale[White], 64);
    EXPECT_EQ(e.defaultScale[Black], 64);
}

// The division truncates: 3713 * 128 / 11343 is 41.9 and gives 41. Material at or below the lower
// limit of 3915 gives phase 0.
TEST(MaterialTable, PhaseFollowsNonPawnMaterial) {
    // Queen and rook each: (7628 - 3915) * 128 / 11343 = 41.
    EXPECT_EQ(material_of("3qk2r/8/8/8/8/8/8/3QK2R w - - 0 1").phase, 41);
    // Two rooks in all is below the endgame limit.
    EXPECT_EQ(material_of("4k2r/p7/8/8/8/8/P7/4K2R w - - 0 1").phase, 0);
}

TEST(MaterialTable, ImbalanceOfKnightAgainstBishop) {
    // White: knight-knight S(-49, -62); black: bishop-bishop 0 plus bishop
    // against their knight S(60, 15). (-109, -77) / 16 truncates to (-6, -4).
    EXPECT_EQ(material_of("4kb2/8/8/8/8/8/8/1N2K3 w - - 0 1").imbalance, pack_score(-6, -4));
    // Truncation toward zero makes the swapped colours exact opposites; rounding down would give
    // -7 one way and 6 the other.
    EXPECT_EQ(material_of("1n2k3/8/8/8/8/8/8/4KB2 w - - 0 1").imbalance, pack_score(6, 4));
}

TEST(MaterialTable, BareKingAgainstRookHasExactValue) {
    const MaterialEntry& e = material_of("8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(e.valueFunction, &LoneKingValue[White]);
    EXPECT_EQ(e.imbalance, ZeroScore);
    EXPECT_EQ(material_of("r3k3/8/8/8/8/8/8/4K3 w - - 0 1").valueFunction, &LoneKingValue[Black]);
}

TEST(MaterialTable, RegisteredScalingSetsOnlyStrongSide) {
    const MaterialEntry& e = material_of("8/8/4k3/8/4P3/8/r7/R3K3 w - - 0 1");
    ASSERT_NE(e.scaleFunction[White], nullptr);
    EXPECT_EQ(e.scaleFunction[White]->strongSide, White);
    EXPECT_EQ(e.scaleFunction[Black], nullptr);
    // With a registered scaling function the imbalance stays zero and the default scales stay at
    // 64.
    EXPECT_EQ(e.imbalance, ZeroScore);
    EXPECT_EQ(e.defaultScale[White], 64);
    EXPECT_EQ(e.defaultScale[Black], 64);
}

TEST(MaterialTable, GenericScalingFunctionsByRule) {
    struct Case {
        const char* fen;
        const EndgameBase<ScaleFactor>* white;
        const EndgameBase<ScaleFactor>* black;
    };
    // In the last two cases a queen faces a rook: the function is set when the rook's side has the
    // pawn, not when only the queen's side has one.
    const Case cases[] = {
        {"4k3/p7/8/8/8/8/PP6/2B1K3 w - - 0 1", &BishopPawnsScale[White], nullptr},
        {"4k3/p7/8/8/8/8/P7/4K3 w - - 0 1", &PawnVsPawnScale[White], &PawnVsPawnScale[Black]},
        {"4k3/8/8/8/8/8/PP6/4K3 w - - 0 1", &PawnsOnlyScale[White], nullptr},
        {"4k3/pp6/8/8/8/8/8/4K3 w - - 0 1", nullptr, &PawnsOnlyScale[Black]},
        {"4k3/8/8/8/8/8/r1P5/3QK3 w - - 0 1", nullptr, nullptr},
        {"4k3/p7/8/8/8/8/r7/3QK3 w - - 0 1", &QueenVsRookPawnsScale[White], nullptr},
    };
    for (const Case& c : cases) {
        const MaterialEntry& e = material_of(c.fen);
        EXPECT_EQ(e.scaleFunction[White], c.white) << c.fen;
        EXPECT_EQ(e.scaleFunction[Black], c.black) << c.fen;
    }
}

TEST(MaterialTable, DefaultScalesOfPawnlessSides) {
    struct Case {
        const char* fen;
        int white, black;
    };
    // Each side gets its own scale. With two bishops against one, white as the side ahead keeps 4
    // of 64, while black's lone bishop gets 0.
    const Case cases[] = {
        {"4k3/p7/8/8/8/8/8/2B1K3 w - - 0 1", 0, 64},   // bishop against pawn
        {"3rk3/8/8/8/8/8/8/1N1RK3 w - - 0 1", 14, 14}, // rook and knight against rook
        {"3bk3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 4, 0},   // two bishops against one
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 64, 64},  // bare king: exact value instead
    };
    for (const Case& c : cases) {
        const MaterialEntry& e = material_of(c.fen);
        EXPECT_EQ(e.defaultScale[White], c.white) << c.fen;
        EXPECT_EQ(e.defaultScale[Black], c.black) << c.fen;
    }
}

TEST(MaterialTable, SlotIsRecomputedForAnotherKey) {
    EvalBoard board("4k3/p7/8/8/8/8/8/2B1K3 w - - 0 1");
    MaterialEntry* e = probe_material(board.pos);
    // Pretend another configuration took the slot: the next probe must
    // recompute it rather than trust the stale fields.
    e->key ^= 1;
    // The correct scale for a lone bishop against a pawn is 0, so finding 0 again proves the
    // fields were recomputed and not just the key restored.
    e->defaultScale[White] = 64;
    EXPECT_EQ(probe_material(board.pos), e);
    EXPECT_EQ(e->key, board.pos.material_hash());
    EXPECT_EQ(e->defaultScale[White], 0);
}

} // namespace
