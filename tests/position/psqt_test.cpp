/*
 * Checks the piece-square table against fixed middlegame and endgame values and checks that the
 * start position sums to zero.
 */
#include <gtest/gtest.h>

#include "eval/psqt.h"
#include "test_board.h"

namespace {

// Black's entries are White's negated on the mirrored rank: 606 for a white knight on a1, -606 for
// a black one on a8. Left and right need not match, since pawns differ between a2 and h2.
TEST(PieceSquareTable, Contributions) {
    struct Case {
        Piece piece;
        Square square;
        int mg, eg;
    };
    const Case cases[] = {
        {WhiteKnight, SqA1, 606, 758}, {BlackKnight, SqA8, -606, -758}, {WhiteKnight, SqH1, 606, 758},
        {WhitePawn, SqH2, 123, 190},   {WhitePawn, SqA2, 128, 200},     {WhiteKing, SqE1, 198, 76},
        {BlackPawn, SqH7, -123, -190}, {WhiteQueen, SqD8, 2536, 2648},  {BlackRook, SqA1, -1259, -1398},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(score_mg(PieceSquareTable[c.piece][c.square]), c.mg) << int(c.piece) << " " << int(c.square);
        EXPECT_EQ(score_eg(PieceSquareTable[c.piece][c.square]), c.eg) << int(c.piece) << " " << int(c.square);
    }
    for (Piece unused : {NoPiece, Piece(7), Piece(8), Piece(15)})
        for (Square s = SqA1; s <= SqH8; ++s)
            EXPECT_EQ(PieceSquareTable[unused][s], ZeroScore);
}

TEST(PieceSquareTable, StartPositionBalances) {
    EXPECT_EQ(TestBoard(StartFen).pos.psq_score(), ZeroScore);
    EXPECT_NE(TestBoard(KiwipeteFen).pos.psq_score(), ZeroScore);
}

} // namespace
