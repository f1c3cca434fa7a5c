// The choice between the network and the classical evaluation, the scaling
// of the network's value and the network line of the evaluation report,
// checked against values computed from the raw test weights.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "eval/classical.h"
#include "eval/eval_board.h"
#include "nnue/evaluate.h"
#include "nnue/evaluate_network.h"
#include "test_networks.h"
#include "uci/eval_report.h"

using namespace Eval;

namespace {

class HybridEvaluation : public testing::Test {
protected:
    void SetUp() override {
        // Keeps the raw weights at hand, from which the expected values are computed independently
        // of the engine's own inference.
        raw = &TestNetworks::install_test_network();
        // Node count 1 has a bit of 0xB set, so it is not a lucky one; tests that depend on luck
        // set their own count.
        test_thread().node_count = 1;
    }
    // The switch is global and would otherwise stay on for tests outside this fixture.
    void TearDown() override { nnueEnabled = false; }

    // The network's value scaled as the evaluation does, from the raw weights.
    int expected_network_value(const Position& pos) const {
        const int pawns = pos.count(White, Pawn) + pos.count(Black, Pawn);
        // Sixteen pawns add 252 x 16 / 32 = 126 to the scale, and a clock of 20 takes off 80. The
        // product is formed before the division by 1024, which truncates toward zero, so
        // regrouping the terms could shift the result by a point.
        const int scale = (pos.piece_material() + 252 * pawns) / 32 + 641 - 4 * pos.halfmove_clock();
        return TestNetworks::reference_position_value(*raw, pos) * scale / 1024 + 28;
    }
    // At a clock of 20 a value keeps 80 percent; at 0 it is unchanged, which is why tests with a
    // zero clock leave this step out.
    static int damped(const Position& pos, int v) { return v * (100 - pos.halfmove_clock()) / 100; }
    // Tells whether evaluate ran the network, by the trace it leaves in the accumulator. It needs
    // a newly built board, since an earlier evaluation would leave the same trace.
    static bool network_used(const Position& pos) { return pos.state()->accumulator.status[White] == Computed; }

    const TestNetworks::RawNetwork* raw = nullptr;
};

TEST_F(HybridEvaluation, BalancedPositionsTakeTheScaledNetworkValue) {
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 20 30",
                            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
                            "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"}) {
        SCOPED_TRACE(fen);
        // 0 is lucky and 1 is not; a balanced position must take the network for both.
        for (const uint64_t nodes : {0, 1}) {
            EvalBoard board(fen);
            test_thread().node_count = nodes;
            EXPECT_EQ(evaluate(board.pos), damped(board.pos, expected_network_value(board.pos)));
        }
    }
}

// psq above 31 but not large: classical on the "lucky" node counts (none of
// the bits 0xB set), the network otherwise.
TEST_F(HybridEvaluation, SmallImbalanceIsClassicalOnLuckyNodes) {
    // White lacks the a-pawn, a small imbalance.
    const char* const pawnDown = "rnbqkbnr/pppppppp/8/8/8/8/1PPPPPPP/RNBQKBNR w KQkq - 0 1";
    // 0x34 has only bits outside 0xB and so counts as lucky although it is not zero, while 1, 2
    // and 8 each set one bit of the mask.
    for (const uint64_t nodes : {0, 4, 0x34, 1, 2, 8}) {
        EvalBoard board(pawnDown);
        test_thread().node_count = nodes;
        const bool lucky = (nodes & 0xB) == 0;
        const int v = evaluate(board.pos);
        EXPECT_EQ(network_used(board.pos), !lucky) << nodes;
        EXPECT_EQ(v, lucky ? classical_value(board.pos) : expected_network_value(board.pos)) << nodes;
    }
}

TEST_F(HybridEvaluation, ClassicalCases) {
    const struct {
        const char* what;
        const char* fen;
    } cases[] = {
        // npm below 2552 and at most one pawn: always classical.
        {"rook and pawn against bishop", "8/8/4k3/8/3b4/8/4PR2/4K3 w - - 0 1"},
        {"two knights against pawn", "8/8/4k3/8/8/2p5/3NN3/4K3 b - - 0 1"},
        // A large imbalance the classical value keeps as large.
        {"queen odds", "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    };
    for (const auto& c : cases)
        for (const uint64_t nodes : {0, 1}) {
            EvalBoard board(c.fen);
            test_thread().node_count = nodes;
            EXPECT_EQ(evaluate(board.pos), classical_value(board.pos)) << c.what;
            // The network must not run at all; a matching value alone would not show that.
            EXPECT_FALSE(network_used(board.pos)) << c.what;
        }
}

// Four extra pawns with bishops only: a large psq that the classical value
// scales down. With opposite bishops and a value below the psq margin the
// network gets a say on lucky nodes; same-coloured bishops, or a value above
// the margin, stay classical.
TEST_F(HybridEvaluation, OppositeBishopsWithLargeImbalance) {
    const struct {
        const char* fen;
        bool networkWhenLucky;
    } cases[] = {
        {"4k3/8/4b3/8/8/8/PPPP4/2B1K3 w - - 0 1", true},
        {"4k3/8/3b4/8/8/8/PPPP4/2B1K3 w - - 0 1", false},
        {"7k/8/4b3/8/8/8/PPP3PP/2B1K3 w - - 0 1", false},
    };
    for (const auto& c : cases)
        for (const uint64_t nodes : {0, 1}) {
            EvalBoard board(c.fen);
            // The two assertions below check the premise of each case, so a change of piece values
            // fails here rather than quietly testing another branch.
            const int margin = board.pos.piece_material() / 64 + 682;
            ASSERT_GT(std::abs(score_eg(board.pos.psq_score())), margin) << c.fen;
            ASSERT_GE(std::abs(classical_value(board.pos)), 176) << c.fen;
            test_thread().node_count = nodes;
            // Luck works the other way round than for a small imbalance: here the lucky count
            // brings in the network.
            const bool network = c.networkWhenLucky && nodes == 0;
            EXPECT_EQ(evaluate(board.pos), network ? expected_network_value(board.pos) : classical_value(board.pos))
                << c.fen << " nodes " << nodes;
        }
}

TEST_F(HybridEvaluation, NetworkOffNeverTouchesTheAccumulator) {
    nnueEnabled = false;
    EvalBoard board("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 30 4");
    EXPECT_EQ(evaluate(board.pos), damped(board.pos, classical_value(board.pos)));
    // Both perspectives still carry their initial status, so no accumulator work was done for a
    // result that does not need it.
    EXPECT_EQ(board.pos.state()->accumulator.status[White], NeedsRefresh);
    EXPECT_EQ(board.pos.state()->accumulator.status[Black], NeedsRefresh);
}

TEST_F(HybridEvaluation, FiftyMoveCountOfHundredGivesZero) {
    for (const bool network : {true, false}) {
        nnueEnabled = network;
        for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 100 80",
                                "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 100 80"}) {
            EvalBoard board(fen);
            EXPECT_EQ(evaluate(board.pos), 0) << fen;
        }
    }
}

// However large the count a FEN gives, the damping never flips the sign of a
// value, and past 100 plies the value is 0.
TEST_F(HybridEvaluation, FiftyMoveCountNeverFlipsTheSign) {
    for (const bool network : {true, false}) {
        nnueEnabled = network;
        for (const char* placement : {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ",
                                      "4k3/8/8/8/8/8/8/QQQQK3 w - - ", "4k3/8/8/8/8/8/8/QQQQK3 b - - "}) {
            // The same position with a clock of 0 supplies the sign that the damped values must
            // keep.
            EvalBoard fresh(std::string(placement) + "0 80");
            const int sign = evaluate(fresh.pos) > 0 ? 1 : -1;
            // Beyond 100 the plain factor 100 - clock turns negative, for example -50 at 150, and
            // would hand the advantage to the other side.
            for (int clock : {1, 50, 99, 100, 101, 150, 260, 1000000}) {
                EvalBoard board(std::string(placement) + std::to_string(clock) + " 80");
                const int v = evaluate(board.pos);
                EXPECT_GE(v * sign, 0) << placement << clock;
                if (clock >= 100) {
                    EXPECT_EQ(v, 0) << placement << clock;
                }
            }
        }
    }
}

TEST_F(HybridEvaluation, CorneredBishopCorrection) {
    // The correction is from the side to move's view, so the same board gives -150 with White to
    // move and 150 with Black. A piece in front of the blocking pawn raises it to 200, and one
    // cornered bishop on each side cancels out.
    const struct {
        const char* fen;
        int correction;
    } cases[] = {
        {"4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", -150},   {"4k3/8/8/8/8/8/1P6/B3K3 b - - 0 1", 150},
        {"4k3/8/8/8/8/1n6/1P6/B3K3 w - - 0 1", -200}, {"4k3/8/8/8/8/8/6P1/4K2B w - - 0 1", -150},
        {"4k2b/6p1/8/8/8/8/8/4K3 w - - 0 1", 150},    {"b3k3/1p6/1p6/8/8/8/8/4K3 b - - 0 1", -200},
        {"b3k3/1p6/8/8/8/8/1P6/B3K3 w - - 0 1", 0},   {"4k3/8/8/8/8/8/1p6/B3K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/1P6/b3K3 w - - 0 1", 0},      {"4k3/8/8/8/8/8/1P6/1B2K3 w - - 0 1", 0},
        {"B3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", 0},
    };
    for (const auto& c : cases) {
        // The boards differ only in the Chess960 flag, so the difference of their network values
        // is the correction alone.
        EvalBoard chess960(c.fen, true), standard(c.fen, false);
        EXPECT_EQ(cornered_bishop_correction(chess960.pos), c.correction) << c.fen;
        // Standard chess never gets the correction.
        EXPECT_EQ(adjusted_network_value(chess960.pos) - adjusted_network_value(standard.pos), c.correction) << c.fen;
        EXPECT_EQ(adjusted_network_value(standard.pos), expected_network_value(standard.pos)) << c.fen;
    }
}

std::string pawns_text(int v) {
    std::ostringstream os;
    // 208 units make one pawn, so 104 prints as 0.50. The division is in floating point to keep
    // the decimals.
    os << std::fixed << std::setprecision(2) << v / 208.0;
    return os.str();
}

TEST_F(HybridEvaluation, ReportShowsTheNetworkLineBetweenClassicalAndFinal) {
    for (const char* fen : {StartFen, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"}) {
        EvalBoard board(fen);
        test_thread().node_count = 1;
        const std::string report = trace_evaluation(board.pos);

        // The evaluation is from the side to move's view but the report from White's, so values
        // are negated when Black is to move.
        const int sign = board.pos.side_to_move() == White ? 1 : -1;
        // The expected texts are computed on a separate board, apart from the one that was traced.
        EvalBoard fresh(fen);
        const std::string network =
            "\nNNUE evaluation:      " + pawns_text(sign * TestNetworks::reference_position_value(*raw, fresh.pos))
            + " (white side)\n";
        const std::string final =
            "\nFinal evaluation:     " + pawns_text(sign * expected_network_value(fresh.pos)) + " (white side)\n";
        const std::size_t classicalAt = report.find("\nClassical evaluation: ");
        ASSERT_NE(classicalAt, std::string::npos) << report;
        // The inner find gives the end of the classical line. The network text begins with a line
        // break of its own right after it, so exactly one blank line separates the two.
        EXPECT_EQ(report.find(network), report.find('\n', classicalAt + 1) + 1) << report;
        // Nothing may follow the final line, and it too is set off by one blank line.
        EXPECT_TRUE(report.ends_with(network + final)) << report;
    }
}

} // namespace
