/*
 * Pins down how a perspective, its king square, a piece and a square map to one feature index:
 * worked examples first, then the symmetry between the colours, and finally a sweep over all
 * inputs showing that no two pairs of one king square collide.
 */
#include <gtest/gtest.h>

#include <set>

#include "nnue/features.h"

using namespace Eval::NNUE;

// Kings on e1 and e8.
TEST(Features, IndexExamples) {
    // Each index is own king square x 641 + start of the piece's block + piece square, all seen
    // from the perspective. For Black, e8 (60) turns into 63 - 60 = 3 and e2 (12) into 63 - 12 =
    // 51.
    const struct {
        Color perspective;
        Piece piece;
        Square square;
        uint32_t index;
    } cases[] = {
        {White, WhitePawn, SqE2, 4 * 641 + 1 + 12},
        {Black, WhitePawn, SqE2, 3 * 641 + 65 + 51},
        {White, BlackQueen, SqD8, 4 * 641 + 577 + 59},
        {Black, BlackQueen, SqD8, 3 * 641 + 513 + 4},
    };
    for (const auto& c : cases) {
        const Square ownKing = c.perspective == White ? SqE1 : SqE8;
        EXPECT_EQ(feature_index(c.perspective, ownKing, c.piece, c.square), c.index)
            << PieceChars[c.piece] << " on " << int(c.square) << " for " << int(c.perspective);
    }
    // The same sums as plain numbers: 2564 + 13 and 1923 + 517.
    EXPECT_EQ(feature_index(White, SqE1, WhitePawn, SqE2), 2577u);
    EXPECT_EQ(feature_index(Black, SqE8, BlackQueen, SqD8), 2440u);
}

// Black's view is White's turned by 180 degrees with colours swapped.
TEST(Features, BlackSeesTheBoardTurnedWithColoursSwapped) {
    EXPECT_EQ(orient(Black, SqA1), SqH8);
    EXPECT_EQ(orient(Black, SqA8), SqH1);
    EXPECT_EQ(orient(White, SqC6), SqC6);
    for (Piece pc : {WhitePawn, WhiteRook, BlackKnight, BlackQueen})
        EXPECT_EQ(feature_index(Black, SqG8, pc, SqB3), feature_index(White, SqB1, flip_color(pc), SqG6));
}

// Each king square's bucket holds all 640 (piece, square) pairs exactly
// once, never its slot 0, and the buckets tile 0..41023.
TEST(Features, EveryKingBucketIsFilledExactly) {
    const Piece pieces[] = {WhitePawn, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen,
                            BlackPawn, BlackKnight, BlackBishop, BlackRook, BlackQueen};
    for (Color p : {White, Black})
        for (Square k = SqA1; k <= SqH8; ++k) {
            // A set drops duplicates, so 640 entries between bucket + 1 and bucket + 640 leave
            // neither a gap nor a collision.
            std::set<uint32_t> seen;
            for (Piece pc : pieces)
                for (Square s = SqA1; s <= SqH8; ++s)
                    seen.insert(feature_index(p, k, pc, s));
            const uint32_t bucket = orient(p, k) * 641u;
            ASSERT_EQ(seen.size(), 640u);
            EXPECT_EQ(*seen.begin(), bucket + 1);
            EXPECT_EQ(*seen.rbegin(), bucket + 640);
        }
}
