#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "eval/classical.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/scale_factor.h"
#include "eval/trace.h"
#include "eval_board.h"
#include "movegen/movegen.h"
#include "uci/eval_report.h"

using namespace Eval;

namespace {

// Positions met along seeded random games from a few varied starts.
std::vector<std::string> playout_positions() {
    const char* const starts[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    // A fixed seed makes the games repeatable. The generator runs on across games, so the second
    // game from a start draws different numbers than the first.
    std::mt19937 rng(20240611);
    std::vector<std::string> fens;
    for (const char* start : starts)
        for (int game = 0; game < 2; ++game) {
            EvalBoard board(start);
            for (int ply = 0; ply < 60; ++ply) {
                const MoveList<Legal> moves(board.pos);
                if (moves.size() == 0)
                    break;
                board.play(moves.begin()[rng() % moves.size()]);
                // Recorded after the move, so the starts themselves are not in the list. The upper
                // bound is 4 starts * 2 games * 60 plies = 480 positions.
                fens.push_back(board.pos.to_fen());
            }
        }
    return fens;
}

const std::vector<std::string>& playouts() {
    // Built on first use, inside a test, when the global tables are already filled. A
    // namespace-scope object would be initialised before the test environment had run.
    static const std::vector<std::string> fens = playout_positions();
    return fens;
}

Value evaluate_fen(const std::string& fen) {
    EvalBoard board(fen);
    return classical_value(board.pos);
}

TEST(ClassicalValue, StartPositionIsTempoForEitherSide) {
    test_thread().contempt = ZeroScore;
    // The position is level, so only the tempo bonus of 28 remains. It is positive with black to
    // move too, because the value is from the mover's view.
    EXPECT_EQ(evaluate_fen(StartFen), Value(28));
    EXPECT_EQ(evaluate_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), Value(28));
}

TEST(ClassicalValue, ExactEndgameValueIsReturnedUnchanged) {
    EvalBoard board("8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
    const MaterialEntry& e = *probe_material(board.pos);
    ASSERT_TRUE(e.has_value_function());
    // King and rook against a bare king has its own value function; neither tempo nor contempt may
    // be added to its result.
    EXPECT_EQ(classical_value(board.pos), e.evaluate(board.pos));
}

TEST(ClassicalValue, ColourMirrorGivesTheSameValue) {
    // Contempt favours one colour and would break the symmetry.
    test_thread().contempt = ZeroScore;
    // Keeps the loop from passing on too few positions, should the games end early.
    ASSERT_GE(playouts().size(), 300u);
    for (const std::string& fen : playouts()) {
        EvalBoard board(fen);
        EvalBoard twin(fen);
        twin.pos.mirror_colors();
        EXPECT_EQ(classical_value(board.pos), classical_value(twin.pos)) << fen;
    }
}

TEST(ClassicalValue, BlendedValuesAreRoundedBeforeTempo) {
    test_thread().contempt = ZeroScore;
    for (const std::string& fen : playouts()) {
        EvalBoard board(fen);
        // An exact value skips both the rounding and the tempo bonus, so the rule below does not
        // apply to it.
        if (probe_material(board.pos)->has_value_function())
            continue;
        // Without the tempo bonus a multiple of 16 must remain. This works for negative values
        // too: -20 - 28 = -48.
        EXPECT_EQ((classical_value(board.pos) - 28) % 16, 0) << fen;
    }
}

TEST(ClassicalValue, ContemptFavoursWhite) {
    EvalBoard board(StartFen);
    test_thread().contempt = pack_score(40, 20);
    const Value withContempt = classical_value(board.pos);
    // Reset before the second evaluation, which is the baseline, and so that later tests do not
    // inherit the contempt.
    test_thread().contempt = ZeroScore;
    EXPECT_GT(withContempt, classical_value(board.pos));
}

TEST(ScaleFactor, GeneralRules) {
    struct Case {
        const char* fen;
        int sf; // for white as the strong side
    };
    const Case cases[] = {
        // Opposite bishops, bishops only: 18 + 4 * 2 passers - 4 (one flank).
        {"6k1/8/4b3/8/PP6/8/8/2B3K1 w - - 0 1", 22},
        // Opposite bishops with rooks: 22 + 3 * 5 white pieces, both flanks.
        {"r5k1/7p/4b3/8/P7/8/7P/R1B3K1 w - - 0 1", 37},
        // Rook ending, one flank, defending king beside its pawn: 36 - 4.
        {"r5k1/6p1/7p/8/8/8/5PPP/R5K1 w - - 0 1", 32},
        // Lone queen against rook and knight: 37 + 3 * 1, both flanks.
        {"2rn2k1/p6p/8/8/8/8/P6P/3Q2K1 w - - 0 1", 40},
        // Pawns only on files a-d, two against one: min(64, 50) - 4 - 4.
        {"2k5/8/8/1p6/1P6/2P5/8/2K5 w - - 0 1", 42},
    };
    for (const Case& c : cases) {
        EvalBoard board(c.fen);
        // The material and pawn entries must come from the same position as the board passed with
        // them.
        EXPECT_EQ(scale_factor(board.pos, *probe_material(board.pos), *probe_pawns(board.pos), White), c.sf) << c.fen;
    }
}

// Per-colour term of the trace for a position.
Score traced_term(const std::string& fen, TraceTerm term, Color c) {
    EvalBoard board(fen);
    // Entries from an earlier trace would otherwise remain for any term this position does not
    // record.
    for (auto& row : TraceTable)
        row[White] = row[Black] = ZeroScore;
    traced_classical_value(board.pos);
    return TraceTable[term][c];
}

// From b5 to e1 is 3 files and 4 ranks, hence distance 4. The sum is (1, 10) - (32, 36) = (-31,
// -26).
TEST(PieceTerms, KnightOnUncontestedSideOutpost) {
    // Nb5 guarded by a4, no enemy piece on the queen side: S(1, 10) per pawn
    // on files a-d (one) instead of the outpost bonus, minus the king
    // protector term for distance 4, S(32, 36).
    EXPECT_EQ(traced_term("4k3/7p/8/1N6/P7/8/7P/4K3 w - - 0 1", KnightsTerm, White), pack_score(-31, -26));
}

TEST(PieceTerms, RookTrappedByItsKingCountsTwiceWithoutCastling) {
    // The two positions differ only in the castling right, so all other rook terms cancel. One
    // penalty minus two leaves a difference of exactly one penalty, (55, 13).
    const Score canCastle = traced_term("r3k3/p7/8/8/8/8/7P/4K1NR w K - 0 1", RooksTerm, White);
    const Score cannot = traced_term("r3k3/p7/8/8/8/8/7P/4K1NR w - - 0 1", RooksTerm, White);
    EXPECT_EQ(canCastle - cannot, pack_score(55, 13));
}

TEST(PassedPawns, HandComputedTerm) {
    // b6 passer, r = 5, w = 12: S(170, 174); king terms on b7 (theirs 3 away:
    // 14, ours 5: 10) give +48 and on b8 (ours 5) -60; b7 is attacked by the
    // rook on a7, so k = 0; file b costs S(11, 8).
    const char* const fen = "4k3/r7/1P6/8/8/8/8/R3K3 w - - 0 1";
    EXPECT_EQ(traced_term(fen, PassedTerm, White), pack_score(159, 154));
    EvalBoard mirrored(fen);
    mirrored.pos.mirror_colors();
    EXPECT_EQ(traced_term(mirrored.pos.to_fen(), PassedTerm, Black), pack_score(159, 154));
}

TEST(Threats, HandComputedTerm) {
    // Ne3 hits the undefended Rd5: minor threat on a rook S(89, 119) and
    // hanging S(69, 36); d1, d2 and f5 are contested, 3 * S(7, 7). Black
    // only contests d2 and f5 (d1 is held twice by white): 2 * S(7, 7). The
    // pawns keep the rook-against-knight value function out, and their
    // pushes threaten nothing.
    const char* const fen = "4k3/7p/8/3r4/8/4N3/P7/4K3 w - - 0 1";
    EXPECT_EQ(traced_term(fen, ThreatsTerm, White), pack_score(179, 176));
    EXPECT_EQ(traced_term(fen, ThreatsTerm, Black), pack_score(14, 14));
    EvalBoard mirrored(fen);
    mirrored.pos.mirror_colors();
    EXPECT_EQ(traced_term(mirrored.pos.to_fen(), ThreatsTerm, Black), pack_score(179, 176));
}

TEST(KingSafety, ShelterOnlyWhenNothingAttacks) {
    // Shelter of g1 behind f2 g2 h2 with the enemy pawns on the seventh rank:
    // S(5, 5) + 77 + 12 + 63 - 24 + 82 - 46, S(21, -10) for pawns of both
    // sides on the g-file, S(0, -16) for the adjacent pawn. The danger,
    // -873 (no queen) - 6 * 190 / 8 - 4 * 9 (flank defence) + 37, stays
    // below the threshold.
    const char* const fen = "6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1";
    EXPECT_EQ(traced_term(fen, KingSafetyTerm, White), pack_score(190, -21));
    EXPECT_EQ(traced_term(fen, KingSafetyTerm, Black), pack_score(190, -21));
}

TEST(Space, HandComputedTerm) {
    // Start: eight free squares on c3-f4, weight 16 - 3 = 13: 8 * 169 / 16.
    EXPECT_EQ(traced_term(StartFen, SpaceTerm, White), pack_score(84, 0));
    EXPECT_EQ(traced_term(StartFen, SpaceTerm, Black), pack_score(84, 0));
    // After e4, e2 joins the area and e3, e2 lie behind a pawn, unattacked:
    // (8 + 2) * 169 / 16.
    EXPECT_EQ(traced_term("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", SpaceTerm, White),
              pack_score(105, 0));
}

// ---- Trace ----

TEST(EvalTrace, InCheckHasNoEvaluation) {
    EvalBoard board("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    EXPECT_EQ(trace_evaluation(board.pos), "Final evaluation: none (in check)");
}

TEST(EvalTrace, StartPositionReport) {
    EvalBoard board(StartFen);
    const std::string report = trace_evaluation(board.pos);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(report.rfind("     Term    |    White    |    Black    |    Total   \n"
                           "             |   MG    EG  |   MG    EG  |   MG    EG \n"
                           " ------------+-------------+-------------+------------\n"
                           "    Material |  ----  ---- |  ----  ---- |  0.00  0.00\n"
                           "   Imbalance |  ----  ---- |  ----  ---- |  0.00  0.00\n"
                           "       Pawns |  0.38 -0.08 |  0.38 -0.08 |  0.00  0.00\n",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find(" ------------+-------------+-------------+------------\n"
                          "       Total |  ----  ---- |  ----  ---- |  0.00  0.00\n"
                          "\nClassical evaluation: 0.13 (white side)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\nFinal evaluation:     0.13 (white side)\n"), std::string::npos) << report;

    // The report is always from white's side, so black's tempo bonus shows up as a negative
    // number.
    EvalBoard blackToMove("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_NE(trace_evaluation(blackToMove.pos).find("Classical evaluation: -0.13 (white side)"), std::string::npos);
}

TEST(EvalTrace, ExactEndgameValueLeavesTableEmpty) {
    EvalBoard board("8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
    const std::string report = trace_evaluation(board.pos);
    EXPECT_NE(report.find("       Total |  ----  ---- |  ----  ---- |  0.00  0.00\n"), std::string::npos);
    // The value function answers before any term is recorded, and nothing from an earlier trace
    // may be left over either.
    for (const auto& row : TraceTable)
        EXPECT_EQ(row[White] | row[Black], ZeroScore);
}

TEST(EvalTrace, RowsAddUpToTotalAndMatchTheUntracedValue) {
    test_thread().contempt = ZeroScore;
    const TraceTerm rows[] = {MaterialTerm, ImbalanceTerm, PawnsTerm,    KnightsTerm,    BishopsTerm,
                              RooksTerm,    QueensTerm,    MobilityTerm, KingSafetyTerm, ThreatsTerm,
                              PassedTerm,   SpaceTerm,     WinnableTerm};
    for (const std::string& fen : playouts()) {
        EvalBoard board(fen);
        for (auto& row : TraceTable)
            row[White] = row[Black] = ZeroScore;
        // Recording the terms must not change the result.
        ASSERT_EQ(traced_classical_value(board.pos), classical_value(board.pos)) << fen;

        Score sum = ZeroScore;
        for (TraceTerm t : rows)
            sum += TraceTable[t][White] - TraceTable[t][Black];
        // The total is kept as white minus black in the white slot alone. For an exact endgame
        // value no term is recorded and both sides of the comparison are zero.
        EXPECT_EQ(sum, TraceTable[TotalTerm][White]) << fen;
    }
}

} // namespace
