// Accumulators kept on a real position's state chain while moves are made
// and unmade: every computed state must equal the sum of its board's rows,
// and the choice between update and refresh must follow the budget.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "eval/eval_board.h"
#include "movegen/movegen.h"
#include "nnue/evaluate_network.h"
#include "nnue/network_file.h"
#include "position/position.h"
#include "test_networks.h"
#include "uci/position_command.h"

using namespace Eval::NNUE;

namespace {

using TestNetworks::ReferenceValues;

// A game that can move forward (moves, null moves) and back, remembering the
// reference accumulator of every ply.
class Playout {
public:
    Playout(const TestNetworks::RawNetwork& raw, const std::string& fen, bool chess960) : raw(raw) {
        pos.set_from_fen(fen, chess960, states.emplace_back(), &test_thread());
        references.push_back(TestNetworks::reference_accumulators(raw, pos));
    }

    void play(Move m) {
        pos.make_move(m, states.emplace_back());
        moves.push_back(m);
        references.push_back(TestNetworks::reference_accumulators(raw, pos));
    }
    void play_null() {
        pos.make_null_move(states.emplace_back());
        moves.push_back(NullMove);
        references.push_back(references.back());
    }
    void take_back() {
        if (moves.back() == NullMove)
            pos.unmake_null_move();
        else
            pos.unmake_move(moves.back());
        moves.pop_back();
        states.pop_back();
        references.pop_back();
    }
    void play(const std::string& text) {
        const Move m = to_move(pos, text);
        ASSERT_NE(m, NoMove) << text;
        play(m);
    }

    int ply() const { return int(moves.size()); }
    AccumulatorStatus status(int ply, Color p) const { return states[ply].accumulator.status[p]; }

    // Every computed state on the chain holds exactly its board's sums.
    void expect_computed_states_match() const {
        for (int i = 0; i <= ply(); ++i)
            for (Color p : {White, Black}) {
                if (status(i, p) != Computed)
                    continue;
                ASSERT_EQ(std::memcmp(states[i].accumulator.values[p], references[i].values[p],
                                      sizeof references[i].values[p]),
                          0)
                    << "ply " << i << " perspective " << p << " after " << pos.to_fen();
            }
    }

    const TestNetworks::RawNetwork& raw;
    std::deque<PositionState> states;
    std::vector<Move> moves;
    std::vector<ReferenceValues> references;
    Position pos;
};

class PositionAccumulator : public testing::Test {
protected:
    void SetUp() override { raw = &TestNetworks::install_test_network(); }
    void TearDown() override { nnueEnabled = false; }
    const TestNetworks::RawNetwork* raw = nullptr;
};

void sync_both(const Position& pos) {
    sync_accumulator(pos, White);
    sync_accumulator(pos, Black);
}

TEST_F(PositionAccumulator, IncrementalUpdatesEqualRebuildOverRandomPlayouts) {
    const struct {
        const char* fen;
        bool chess960;
    } starts[] = {
        {StartFen, false},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", false},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
        {"2r1kr2/8/8/8/8/8/8/1R2K1R1 w GBfc - 0 1", true},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", false},
        {"rnbqkbnr/pp2p1pp/8/2ppPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 4", false},
    };
    TestNetworks::Random rng(7);
    int castles = 0, promotions = 0, captures = 0, enPassants = 0, nulls = 0, evaluations = 0;

    for (const auto& start : starts)
        for (int game = 0; game < 20; ++game) {
            Playout g(*raw, start.fen, start.chess960);
            for (int step = 0; step < 80; ++step) {
                const MoveList<Legal> legal(g.pos);
                const int action = rng.between(0, 19);
                if (g.ply() > 0 && (action < 3 || legal.size() == 0))
                    g.take_back();
                else if (action == 3 && !g.pos.checkers() && (g.ply() == 0 || g.moves.back() != NullMove)) {
                    g.play_null();
                    ++nulls;
                } else if (legal.size() > 0) {
                    const Move m = legal.begin()[rng.between(0, int(legal.size()) - 1)];
                    castles += move_kind(m) == CastlingMove;
                    promotions += move_kind(m) == PromotionMove;
                    enPassants += move_kind(m) == EnPassantMove;
                    captures += g.pos.is_capture(m);
                    g.play(m);
                } else
                    break;

                if (rng.between(0, 2) == 0) {
                    sync_both(g.pos);
                    ++evaluations;
                    ASSERT_EQ(g.status(g.ply(), White), Computed);
                    ASSERT_EQ(g.status(g.ply(), Black), Computed);
                    g.expect_computed_states_match();
                    if (HasFatalFailure())
                        return;
                }
            }
        }

    // The playouts reached every kind of change they are meant to check.
    EXPECT_GT(castles, 5);
    EXPECT_GT(promotions, 5);
    EXPECT_GT(captures, 50);
    EXPECT_GT(enPassants, 0);
    EXPECT_GT(nulls, 20);
    EXPECT_GT(evaluations, 500);
}

// With 32 pieces the budget is 30 and a knight move costs 2 (one state, one
// piece): an update reaches 15 moves back, 16 moves back is a refresh. The
// oldest state of an update gets its values too; a refresh computes only
// the leaf.
TEST_F(PositionAccumulator, BudgetRuleOnTheFullBoard) {
    const char* const shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (const int moves : {15, 16}) {
        Playout g(*raw, StartFen, false);
        sync_both(g.pos);
        for (int i = 0; i < moves; ++i)
            g.play(shuffle[i % 4]);
        sync_both(g.pos);
        g.expect_computed_states_match();
        const AccumulatorStatus expected = moves == 15 ? Computed : Empty;
        for (Color p : {White, Black}) {
            EXPECT_EQ(g.status(1, p), expected) << moves << " moves";
            for (int ply = 2; ply < moves; ++ply)
                EXPECT_EQ(g.status(ply, p), Empty) << "ply " << ply;
        }
    }
}

// A null move costs one unit and changes no feature: 14 knight moves (28)
// and 2 null moves fit the budget of 30, a third null move does not.
TEST_F(PositionAccumulator, NullMovesCountOneUnitEach) {
    auto knight_move = [](const Position& pos) {
        if (pos.side_to_move() == White)
            return pos.piece_on(SqG1) == WhiteKnight ? "g1f3" : "f3g1";
        return pos.piece_on(SqG8) == BlackKnight ? "g8f6" : "f6g8";
    };
    for (const int nulls : {2, 3}) {
        Playout g(*raw, StartFen, false);
        sync_both(g.pos);
        for (int i = 0; i < 7; ++i)
            g.play(knight_move(g.pos));
        for (int i = 0; i < nulls; ++i)
            g.play_null();
        for (int i = 0; i < 7; ++i)
            g.play(knight_move(g.pos));
        sync_both(g.pos);
        g.expect_computed_states_match();
        const AccumulatorStatus expected = nulls == 2 ? Computed : Empty;
        EXPECT_EQ(g.status(1, White), expected) << nulls;
        EXPECT_EQ(g.status(1, Black), expected) << nulls;
    }
}

// A move of a perspective's own king refreshes that perspective only; the
// other side updates, with the king entry skipped and the rook moved.
TEST_F(PositionAccumulator, OwnKingMovesRefreshOnlyTheirPerspective) {
    const struct {
        const char* fen;
        bool chess960;
        const char* kingMove;
        Color mover;
    } cases[] = {
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", false, "e1g1", White},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", false, "e8c8", Black},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", false, "e1f1", White},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", true, "e1g1", White},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 b GBgb - 0 1", true, "e8b8", Black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen + std::string(" ") + c.kingMove);
        Playout g(*raw, c.fen, c.chess960);
        sync_both(g.pos);
        g.play(c.kingMove);
        g.play(c.mover == White ? "a7a6" : "a2a3");
        sync_both(g.pos);
        g.expect_computed_states_match();
        EXPECT_EQ(g.status(1, c.mover), Empty);
        EXPECT_EQ(g.status(1, ~c.mover), Computed);
    }
}

// Setting a position asks for a refresh; evaluating twice computes nothing new.
TEST_F(PositionAccumulator, NetworkValueIsTheSameRefreshedOrUpdated) {
    Playout updated(*raw, StartFen, false);
    sync_both(updated.pos);
    for (const char* m : {"e2e4", "d7d5", "e4d5", "g8f6", "f1b5", "c7c6"})
        updated.play(m);
    const Value incremental = evaluate_network(updated.pos);
    EXPECT_EQ(updated.status(1, White), Computed);

    Playout fresh(*raw, updated.pos.to_fen(), false);
    EXPECT_EQ(fresh.status(0, White), NeedsRefresh);
    EXPECT_EQ(evaluate_network(fresh.pos), incremental);
    EXPECT_EQ(evaluate_network(fresh.pos), incremental);

    EXPECT_EQ(incremental, TestNetworks::reference_position_value(*raw, fresh.pos));
}

} // namespace
