// The KPK bitbase against the KPvK Syzygy table, over every legal position.
//
// The bitbase is a retrograde solution without a move counter: a bit is set
// when the pawn side wins with perfect play, whatever the fifty-move rule
// says. So a WDL "cursed win" (won, but not within fifty moves) would count
// as a win here, and a "blessed loss" as a loss for the defender; KPvK has no
// such positions, which the test checks as well, so the comparison is exact.
#include <gtest/gtest.h>

#include <string>

#include "../tablebases/tb_test_support.h"
#include "eval/endgames.h"
#include "eval/kpk_bitbase.h"
#include "eval/material.h"
#include "eval_board.h"

using namespace Eval;
using tb_test::TablebaseTest;

namespace {

// FEN of three pieces on an otherwise empty board.
std::string three_piece_fen(Square whiteKing, Square blackKing, Square pawn, Color pawnSide, Color stm) {
    char board[64];
    std::fill(board, board + 64, '.');
    board[whiteKing] = 'K';
    board[blackKing] = 'k';
    board[pawn] = pawnSide == White ? 'P' : 'p';
    return tb_test::board_fen(board, stm);
}

// Kings apart and off the pawn, and the side not to move not in check (only
// the pawn can give check).
bool legal(Square strongKing, Square weakKing, Square pawn, Color pawnSide, Color stm) {
    if (strongKing == pawn || weakKing == pawn || distance(strongKing, weakKing) <= 1)
        return false;
    return stm != pawnSide || !(PawnAttackSet[pawnSide][pawn] & square_bb(weakKing));
}

struct Tally {
    int positions = 0, wins = 0, cursedOrBlessed = 0, mismatches = 0;
};

// Walks every legal position with the pawn of `pawnSide` on the given files;
// for each, `won` gives the engine's verdict (pawn side wins) and the table
// gives the truth.
template <typename Verdict>
Tally compare_all(const std::string& dir, Color pawnSide, File lastFile, Verdict won) {
    Syzygy::setup(dir);
    Tally t;
    for (Square pawn = SqA2; pawn <= SqH7; ++pawn) {
        if (file_of(pawn) > lastFile)
            continue;
        for (Square strongKing = SqA1; strongKing <= SqH8; ++strongKing)
            for (Square weakKing = SqA1; weakKing <= SqH8; ++weakKing)
                for (Color stm : {White, Black}) {
                    if (!legal(strongKing, weakKing, pawn, pawnSide, stm))
                        continue;
                    const Square whiteKing = pawnSide == White ? strongKing : weakKing;
                    const Square blackKing = pawnSide == White ? weakKing : strongKing;
                    EvalBoard board(three_piece_fen(whiteKing, blackKing, pawn, pawnSide, stm));

                    Syzygy::ProbeStatus status;
                    const Syzygy::WdlScore wdl = Syzygy::wdl_probe(board.pos, status);
                    if (status == Syzygy::Failed) {
                        ADD_FAILURE() << "probe failed: " << board.pos.to_fen();
                        return t;
                    }
                    const int pawnSideWdl = stm == pawnSide ? wdl : -wdl;
                    t.cursedOrBlessed += wdl == Syzygy::CursedWin || wdl == Syzygy::BlessedLoss;
                    const bool truth = pawnSideWdl > 0;

                    ++t.positions;
                    t.wins += truth;
                    if (won(board.pos, strongKing, weakKing, pawn, stm) != truth && ++t.mismatches <= 10)
                        ADD_FAILURE() << board.pos.to_fen() << ": table says " << (truth ? "win" : "no win");
                }
    }
    return t;
}

std::string kpvk_dir() {
    const std::string dir = tb_test::syzygy_dir();
    return !dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / "KPvK.rtbw") ? dir : std::string();
}

#define REQUIRE_KPVK_TABLE(dir)         \
    const std::string dir = kpvk_dir(); \
    if (dir.empty())                    \
    GTEST_SKIP() << "KPvK.rtbw not found (set QUILLON_SYZYGY_DIR or provide ../shared/syzygy)"

} // namespace

// The bitbase's own domain: pawn side white, pawn on files a-d.
TEST_F(TablebaseTest, KpkBitbaseMatchesTableOnEveryLegalPosition) {
    REQUIRE_KPVK_TABLE(dir);
    const Tally t = compare_all(dir, White, FileD, [](const Position&, Square sk, Square wk, Square p, Color stm) {
        return probe_kpk(sk, p, wk, stm);
    });
    EXPECT_EQ(t.mismatches, 0);
    EXPECT_EQ(t.cursedOrBlessed, 0);
    // Pawn on a-d, 24 squares: 2 x 24 x (64 x 64 minus illegal placements).
    EXPECT_GT(t.positions, 150000);
    EXPECT_GT(t.wins, t.positions / 3);
}

// Through the KPK value function: both colours as the pawn side and the
// pawn on any file, so the normalisation is checked against the table too.
TEST_F(TablebaseTest, KpkValueIsWinExactlyWhereTheTableWins) {
    REQUIRE_KPVK_TABLE(dir);
    const auto won = [](const Position& pos, Square, Square, Square, Color) {
        const MaterialEntry& e = *probe_material(pos);
        return e.has_value_function() && e.evaluate(pos) != DrawValue;
    };
    for (Color pawnSide : {White, Black}) {
        const Tally t = compare_all(dir, pawnSide, FileH, won);
        EXPECT_EQ(t.mismatches, 0) << "pawn side " << (pawnSide == White ? "white" : "black");
        EXPECT_GT(t.positions, 300000);
    }
}
