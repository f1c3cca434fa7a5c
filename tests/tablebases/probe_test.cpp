// WDL and DTZ probes against chess facts and against each other, over
// random placements of several materials.
#include <gtest/gtest.h>

#include <fstream>

#include "movegen/movegen.h"
#include "tb_test_support.h"

using namespace Syzygy;
using tb_test::TablebaseTest;

namespace {

struct Scratch {
    PositionState st;
    Position pos;
    explicit Scratch(const std::string& fen) { pos.set_from_fen(fen, false, st, nullptr); }
};

bool is_zeroing(const Position& pos, Move m) { return pos.is_capture(m) || type_of(pos.moved_piece(m)) == Pawn; }

int sign(int x) { return (x > 0) - (x < 0); }

// The sampled materials that `dir` has: those of up to four pieces and
// KRBvKR are in the repository's folder, the others in a larger one. Every
// successor table is in the folder too, or the probes fail cleanly.
std::vector<std::string> sampled_codes(const std::string& dir) {
    return tb_test::codes_in(dir, {"KQvK", "KRvK", "KPvK", "KBNvK", "KQvKR", "KRvKP", "KPvKP", "KRBvKR", "KBBvKN",
                                   "KNNvKP", "KRPvKR", "KBPvKP", "KPPvKP"});
}

} // namespace

TEST_F(TablebaseTest, QueenSideToMoveWinsUnlessStalemate) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    std::mt19937_64 rng(11);
    for (int i = 0; i < 600; ++i) {
        const bool swap = i & 2;
        const Color queenSide = swap ? Black : White;
        const Color stm = i & 1 ? queenSide : ~queenSide;
        Scratch s(tb_test::random_fen("KQvK", stm, rng, swap));
        const MoveList<Legal> moves(s.pos);
        WdlScore expected = Win;
        if (stm != queenSide) {
            bool takesQueen = false;
            for (Move m : moves)
                takesQueen |= s.pos.is_capture(m);
            // The lone king draws only by stalemate or by taking the queen.
            const bool stalemate = moves.size() == 0 && !s.pos.checkers();
            expected = stalemate || takesQueen ? Draw : Loss;
        }
        ProbeStatus status;
        EXPECT_EQ(wdl_probe(s.pos, status), expected) << s.pos.to_fen();
        EXPECT_NE(status, Failed);
        const int dtz = dtz_probe(s.pos, status);
        EXPECT_EQ(sign(dtz), sign(expected)) << s.pos.to_fen();
    }
}

// A rook each with both kings away from the edges: without a capture or a
// check to start a tactic, nothing can be forced.
TEST_F(TablebaseTest, QuietKrvkrPositionsAreDraws) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    std::mt19937_64 rng(12);
    int checked = 0;
    for (int i = 0; i < 60000 && checked < 200; ++i) {
        Scratch s(tb_test::random_fen("KRvKR", Color(i & 1), rng));
        const Position& pos = s.pos;
        bool quiet = !pos.checkers();
        for (Color c : {White, Black}) {
            const Square k = pos.king_square(c);
            quiet &= file_of(k) != FileA && file_of(k) != FileH && rank_of(k) != Rank1 && rank_of(k) != Rank8;
        }
        for (Move m : MoveList<Legal>(pos))
            quiet &= !pos.is_capture(m) && !pos.move_gives_check(m);
        if (!quiet)
            continue;
        ++checked;
        ProbeStatus status;
        EXPECT_EQ(wdl_probe(s.pos, status), Draw) << s.pos.to_fen();
        EXPECT_EQ(dtz_probe(s.pos, status), 0) << s.pos.to_fen();
    }
    EXPECT_GT(checked, 50);
}

TEST_F(TablebaseTest, ProbesAgreeWithTheColourMirror) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    std::mt19937_64 rng(13);
    for (const std::string& code : sampled_codes(dir))
        for (int i = 0; i < 60; ++i) {
            Scratch s(tb_test::random_fen(code, Color(i & 1), rng, i & 2));
            ProbeStatus ws, ds, mws, mds;
            const WdlScore wdl = wdl_probe(s.pos, ws);
            const int dtz = dtz_probe(s.pos, ds);
            s.pos.mirror_colors();
            EXPECT_EQ(wdl_probe(s.pos, mws), wdl) << code << " " << s.pos.to_fen();
            EXPECT_EQ(mws, ws);
            // After a one-ply search of the opponent's side the DTZ status is
            // that of the last move tried, which depends on move order.
            const int mirroredDtz = dtz_probe(s.pos, mds);
            EXPECT_EQ(mds == Failed, ds == Failed);
            if (ds != Failed) {
                EXPECT_EQ(mirroredDtz, dtz) << code << " " << s.pos.to_fen();
            }
        }
}

// Minimax over one ply. The WDL of a successor assumes a fresh halfmove
// clock, so after a quiet move it can be one ply more generous than the
// game: a cursed win may see a plain win below it (a blessed loss a plain
// loss), never the other way round.
TEST_F(TablebaseTest, WdlIsTheBestOverTheLegalMoves) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    std::mt19937_64 rng(14);
    int checked = 0;
    const std::vector<std::string> codes = sampled_codes(dir);
    for (const std::string& code : codes)
        for (int i = 0; i < 60; ++i) {
            Scratch s(tb_test::random_fen(code, Color(i & 1), rng));
            Position& pos = s.pos;
            ProbeStatus status;
            const WdlScore wdl = wdl_probe(pos, status);
            if (status == Failed)
                continue;

            const MoveList<Legal> moves(pos);
            int best = moves.size() == 0 && !pos.checkers() ? Draw : Loss;
            bool failed = false;
            PositionState st;
            for (Move m : moves) {
                pos.make_move(m, st);
                ProbeStatus childStatus;
                best = std::max(best, -int(wdl_probe(pos, childStatus)));
                failed |= childStatus == Failed;
                pos.unmake_move(m);
            }
            if (failed)
                continue;
            ++checked;
            const std::string fen = pos.to_fen();
            if (wdl == CursedWin)
                EXPECT_TRUE(best == CursedWin || best == Win) << fen << " best " << best;
            else if (wdl == BlessedLoss)
                EXPECT_TRUE(best == BlessedLoss || best == Loss) << fen << " best " << best;
            else
                EXPECT_EQ(best, wdl) << fen;
        }
    EXPECT_GT(checked, int(codes.size()) * 40);
}

// The DTZ file agrees with the WDL file on the result and on where the
// fifty-move rule bites, and a distance-optimal quiet move of the winner
// brings the next zeroing move one ply closer. Tables that count in moves
// report a distance of t plies as t or t + 1, so there the step may look
// like zero or two plies.
TEST_F(TablebaseTest, DtzAgreesWithWdlAndStepsDownByOne) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    std::mt19937_64 rng(15);
    int stepped = 0, exact = 0;
    const std::vector<std::string> codes = sampled_codes(dir);
    for (const std::string& code : codes)
        for (int i = 0; i < 80; ++i) {
            Scratch s(tb_test::random_fen(code, Color(i & 1), rng));
            Position& pos = s.pos;
            ProbeStatus ws, ds;
            const WdlScore wdl = wdl_probe(pos, ws);
            const int dtz = dtz_probe(pos, ds);
            if (ws == Failed || ds == Failed)
                continue;
            const std::string fen = pos.to_fen();
            EXPECT_EQ(sign(dtz), sign(wdl)) << fen;
            EXPECT_EQ(std::abs(dtz) > 100, wdl == CursedWin || wdl == BlessedLoss) << fen << " dtz " << dtz;
            if (wdl != Win || ds != Success)
                continue;

            int nearest = 1000;
            bool failed = false;
            PositionState st;
            for (Move m : MoveList<Legal>(pos)) {
                if (is_zeroing(pos, m))
                    continue;
                pos.make_move(m, st);
                ProbeStatus childStatus;
                const int childDtz = dtz_probe(pos, childStatus);
                failed |= childStatus == Failed;
                if (childDtz < 0)
                    nearest = std::min(nearest, -childDtz);
                pos.unmake_move(m);
            }
            if (failed)
                continue;
            ++stepped;
            EXPECT_TRUE(nearest >= dtz - 2 && nearest <= dtz) << fen << " dtz " << dtz << " nearest " << nearest;
            exact += nearest == dtz - 1;
        }
    EXPECT_GT(stepped, int(codes.size()) * 8);
    EXPECT_GT(exact, stepped / 2);
}

TEST_F(TablebaseTest, CaptureIntoAWonEndingZeroes) {
    REQUIRE_SYZYGY_FILES(dir);
    // Only the KQvK file: every legal move takes the rook, so the KQvKR table
    // is never needed.
    const auto tmp = tb_test::make_temp_dir("captures");
    std::filesystem::copy_file(std::filesystem::path(dir) / "KQvK.rtbw", tmp / "KQvK.rtbw");
    setup(tmp.string());
    Scratch s("1Q6/8/8/8/8/8/5k1r/7K w - - 0 1");
    ProbeStatus status;
    EXPECT_EQ(wdl_probe(s.pos, status), Win);
    EXPECT_EQ(status, ZeroingBestMove);
    EXPECT_EQ(dtz_probe(s.pos, status), 1);
    EXPECT_EQ(status, ZeroingBestMove);
    tb_test::remove_tables(tmp);
}

// Wins and losses that take more than fifty moves to convert; the cases of
// larger materials where the folder has their tables.
TEST_F(TablebaseTest, CursedWinsAndBlessedLosses) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    const struct {
        const char* fen;
        WdlScore wdl;
    } cases[] = {
        {tb_test::CursedWinFen, CursedWin},
        {"6K1/8/4k3/7R/2r5/8/8/4b3 b - - 0 1", CursedWin},
        {tb_test::BlessedLossFen, BlessedLoss},
        {"6K1/8/4k3/7R/6r1/8/8/4b3 w - - 0 1", BlessedLoss},
        {"8/8/6K1/8/4B3/8/3k4/B2n4 w - - 0 1", CursedWin},
        {"5N1K/2k5/8/8/4p3/8/8/3N4 w - - 0 1", CursedWin},
        {"8/8/7p/8/5N2/8/4k3/2N4K b - - 0 1", BlessedLoss},
        {"8/8/B7/2k5/7B/8/5K2/2n5 b - - 0 1", BlessedLoss},
    };
    for (const auto& c : cases) {
        Scratch s(c.fen);
        if (!tb_test::has_table_for(dir, s.pos))
            continue;
        ProbeStatus status;
        EXPECT_EQ(wdl_probe(s.pos, status), c.wdl) << c.fen;
        const int dtz = dtz_probe(s.pos, status);
        EXPECT_GT(std::abs(dtz), 100) << c.fen;
        EXPECT_EQ(sign(dtz), sign(c.wdl)) << c.fen;
    }
}

// The match openings say what each ending is: the tables must agree, for
// every ending the folder has the table of.
TEST_F(TablebaseTest, MatchEndingsAreWhatTheirFileSays) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    std::ifstream file(std::string(QUILLON_SOURCE_DIR) + "/tests/tablebases/endings.fen");
    ASSERT_TRUE(file) << "endings.fen not found";
    WdlScore expected = Draw;
    int positions = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("# Won for the side to move"))
            expected = Win;
        else if (line.starts_with("# Won for white with black to move"))
            expected = Loss;
        else if (line.starts_with("# Drawn"))
            expected = Draw;
        if (line.empty() || line[0] == '#')
            continue;
        Scratch s(line);
        if (!tb_test::has_table_for(dir, s.pos))
            continue;
        ProbeStatus status;
        EXPECT_EQ(wdl_probe(s.pos, status), expected) << line;
        EXPECT_EQ(status, Success) << line;
        ++positions;
    }
    EXPECT_GT(positions, 10);
}
