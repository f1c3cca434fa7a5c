#include <gtest/gtest.h>

#include <memory>

#include "nnue/evaluate.h"
#include "search/node_search.h"
#include "search/search_frame.h"
#include "search/search_values.h"
#include "search/thread.h"
#include "search_test_support.h"
#include "threads/transposition_table.h"

namespace {

// Single nodes of the search on a scratch thread (no clock checks), with the
// frames a node may touch.
class NodeSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_search_test_tables();
        init_reductions(1);
    }

    void SetUp() override {
        tt.set_size(4, 1);
        for (int i = 1; i <= FramesBeforeRoot; ++i)
            (ss - i)->cont_table = thread->follow_up_history->sentinel();
    }

    Position& set(const std::string& fen, int ply) {
        pos.set_from_fen(fen, false, state, thread.get());
        ss->ply = ply;
        return pos;
    }

    Value search(Value alpha, Depth depth) { return search_node<NonPV>(pos, ss, alpha, alpha + 1, depth, false); }

    TranspositionTable tt;
    SilentReport report;
    SharedSearchState shared{tt, report};
    std::unique_ptr<Thread> thread = std::make_unique<Thread>(shared);
    PositionState state;
    Position pos;
    SearchFrame stack[FrameCount] = {};
    SearchFrame* ss = stack + FramesBeforeRoot;
};

TEST_F(NodeSearchTest, ExcludedOnlyMoveGivesAlphaAndStoresNothing) {
    // Kxb2 is white's only move.
    set("k7/8/8/8/8/8/1q6/K7 w - - 0 1", 3);
    ss->excluded_move = make_move(SqA1, SqB2);
    EXPECT_EQ(search(Value(-50), 6), Value(-50));

    bool found = true;
    tt.lookup(pos.hash_key(), found);
    EXPECT_FALSE(found);
    tt.lookup(pos.hash_key() ^ (Key(ss->excluded_move) * 6364136223846793005ULL + 1442695040888963407ULL), found);
    EXPECT_FALSE(found);

    // Without the exclusion the king takes the queen.
    ss->excluded_move = NoMove;
    EXPECT_GT(search(Value(-50), 6), Value(-49));
}

TEST_F(NodeSearchTest, MaximumPlyReturnsTheEvaluationOrADrawInCheck) {
    set("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10", MaxPly);
    EXPECT_EQ(search(Value(-30000), 8), Eval::evaluate(pos));
    set("k7/8/8/8/8/8/1q6/K7 w - - 0 1", MaxPly);
    EXPECT_EQ(std::abs(search(Value(-30000), 8)), 1);
}

TEST_F(NodeSearchTest, HashCutoffOnlyBelowNinetyHalfmoves) {
    // A made-up upper bound far below the truth of a quiet, level position.
    // (A score above beta would come back anyway, through the evaluation it
    // refines and the futility return.)
    const Value stored = Value(-3000);
    for (int halfmoves : {89, 90, 95}) {
        tt.clear(1);
        set("4k3/8/8/3p4/3P4/8/8/4K3 w - - " + std::to_string(halfmoves) + " 80", 2);
        bool found;
        HashEntry* entry = tt.lookup(pos.hash_key(), found);
        entry->store(pos.hash_key(), to_hash_value(stored, 2), false, UpperBound, 20, NoMove, DrawValue,
                     tt.generation());
        const Value v = search(Value(-1), 2);
        if (halfmoves < 90)
            EXPECT_EQ(v, stored);
        else
            EXPECT_GT(v, Value(-500)) << halfmoves;
    }
}

} // namespace
