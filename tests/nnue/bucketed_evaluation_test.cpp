// A bucketed network on real positions: the value of every band of material
// comes from that band's layer stack, checked against the plain forward pass
// of the raw weights, after a refresh and along lines of captures that move
// the board from band to band.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

#include "eval/eval_board.h"
#include "movegen/movegen.h"
#include "nnue/evaluate_network.h"
#include "nnue/network_file.h"
#include "test_networks.h"

using namespace Eval::NNUE;
using TestNetworks::RawLayerStack;

namespace {

class BucketedEvaluation : public testing::Test {
protected:
    static void SetUpTestSuite() {
        raw = new TestNetworks::RawNetwork(TestNetworks::random_network(31, TestNetworks::WeightStyle::Uniform));
        stacks = new std::vector<RawLayerStack>;
        for (int i = 0; i < LayerStackCount; ++i)
            stacks->push_back(TestNetworks::random_layer_stack(500 + i, TestNetworks::WeightStyle::Uniform));
    }
    static void TearDownTestSuite() {
        delete raw;
        delete stacks;
    }
    void SetUp() override {
        std::istringstream in(TestNetworks::bucketed_network_file(*raw, *stacks));
        ASSERT_TRUE(load_network(in));
        ASSERT_EQ(LoadedNetwork.layerStackCount, LayerStackCount);
        nnueEnabled = true;
    }
    void TearDown() override { nnueEnabled = false; }

    static int reference(const Position& pos, int stack) {
        return TestNetworks::reference_position_value(*raw, (*stacks)[stack], pos);
    }
    static int occupied_squares(const Position& pos) {
        int n = 0;
        for (Square s = SqA1; s <= SqH8; ++s)
            n += !pos.is_empty(s);
        return n;
    }

    static inline TestNetworks::RawNetwork* raw = nullptr;
    static inline std::vector<RawLayerStack>* stacks = nullptr;
};

// One position in every band, on both sides of the 12/13 and 20/21 bounds.
TEST_F(BucketedEvaluation, RefreshedPositionsUseTheirBandsStack) {
    const struct {
        const char* fen;
        int pieces, stack;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 3, 0},
        {"4k3/8/3n4/8/8/2B5/8/R3K3 b - - 0 1", 5, 1},
        {"r3k3/pppp4/8/8/8/8/PPPP4/R3K3 w - - 0 1", 12, 2},
        {"r3k3/pppp4/8/8/8/5N2/PPPP4/R3K3 b - - 0 1", 13, 3},
        {"r3k3/pppppppp/8/8/8/8/PPPPPPPP/R3K3 w - - 0 1", 20, 4},
        {"r3k3/pppppppp/8/8/8/5N2/PPPPPPPP/R3K3 b - - 0 1", 21, 5},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RN2K2R w Kkq - 0 1", 28, 6},
        {StartFen, 32, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        EvalBoard board(c.fen);
        ASSERT_EQ(occupied_squares(board.pos), c.pieces);
        const int expected = reference(board.pos, c.stack);
        EXPECT_EQ(evaluate_network(board.pos), expected);
        // The fixture's stacks tell the bands apart on this position.
        EXPECT_NE(reference(board.pos, (c.stack + 1) % LayerStackCount), expected);
    }
}

// Seeded lines that capture whenever they can, evaluated at every ply so
// that each accumulator is updated from the previous one.
TEST_F(BucketedEvaluation, IncrementalUpdatesAcrossBandsUseTheNewBandsStack) {
    const char* const starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k3/pppp4/2n5/4N3/8/5N2/PPPP4/R3K3 w - - 0 1",
        "4k3/2p5/3n4/4P3/3B4/8/8/R3K3 w - - 0 1",
    };
    TestNetworks::Random rng(3);
    std::set<int> bandsSeen;
    int bandChanges = 0;
    for (const char* fen : starts) {
        SCOPED_TRACE(fen);
        EvalBoard board(fen);
        Position& pos = board.pos;
        int band = layer_stack_index(occupied_squares(pos));
        ASSERT_EQ(evaluate_network(pos), reference(pos, band));
        for (int ply = 0; ply < 40; ++ply) {
            const MoveList<Legal> legal(pos);
            if (legal.size() == 0)
                break;
            std::vector<Move> captures;
            for (const ScoredMove& m : legal)
                if (pos.is_capture(m))
                    captures.push_back(m);
            const Move m = captures.empty() ? Move(legal.begin()[rng.between(0, int(legal.size()) - 1)])
                                            : captures[rng.between(0, int(captures.size()) - 1)];
            board.play(m);
            const int newBand = layer_stack_index(occupied_squares(pos));
            bandChanges += newBand != band;
            band = newBand;
            bandsSeen.insert(band);
            ASSERT_EQ(evaluate_network(pos), reference(pos, band)) << "ply " << ply << " " << pos.to_fen();
        }
    }
    EXPECT_GE(bandChanges, 4);
    EXPECT_GE(bandsSeen.size(), 4u);
}

} // namespace
