/*
 * Pins the packed formats that other code relies on: two signed halves in one score, the bit
 * layout of moves, their text form and the piece letters.
 */
#include <gtest/gtest.h>

#include "core/move_text.h"
#include "core/types.h"

TEST(Score, PacksAndUnpacksSignedHalves) {
    EXPECT_EQ(score_eg(pack_score(5, -3)), -3);
    EXPECT_EQ(score_mg(pack_score(5, -3)), 5);
    EXPECT_EQ(score_eg(pack_score(-5, 3)), 3);
    EXPECT_EQ(score_mg(pack_score(-5, 3)), -5);
    EXPECT_EQ(pack_score(-7, 12) + pack_score(3, -20), pack_score(-4, -8));
    EXPECT_EQ(pack_score(-7, 12) * 3, pack_score(-21, 36));
    // Each half is divided on its own and truncated toward zero: -9 / 2 = -4 and 15 / 2 = 7.
    EXPECT_EQ(pack_score(-9, 15) / 2, pack_score(-4, 7));
}

TEST(Move, EncodingsAreFixed) {
    EXPECT_EQ(move_from(NullMove), SqB1);
    EXPECT_EQ(move_to(NullMove), SqB1);
    EXPECT_FALSE(is_real_move(NullMove));
    EXPECT_FALSE(is_real_move(NoMove));

    const Move black_queen_promotion = make_move<PromotionMove>(SqE2, SqE1, Queen);
    // Move kind in the top two bits, promotion piece in bits 12-13, from square e2 = 12 in bits
    // 6-11, to square e1 = 4 in the lowest six.
    EXPECT_EQ(int(black_queen_promotion), 0x4000 | (3 << 12) | (12 << 6) | 4);
    EXPECT_EQ(promotion_type(black_queen_promotion), Queen);

    const Move castle = make_move<CastlingMove>(SqE1, SqH1);
    EXPECT_EQ(int(castle), 0xC000 | 4 << 6 | 7);
}

TEST(MoveText, FormsOfEveryKind) {
    // Castling is stored as the king moving to its rook's square. Chess960 text prints that as it
    // is; otherwise the king's target on file g or c is printed, even from b1: b1c1.
    const struct {
        Move move;
        bool chess960;
        const char* text;
    } cases[] = {
        {NoMove, false, "(none)"},
        {NullMove, false, "0000"},
        {make_move(SqE2, SqE4), false, "e2e4"},
        {make_move<PromotionMove>(SqE7, SqE8, Knight), false, "e7e8n"},
        {make_move<PromotionMove>(SqB2, SqA1, Queen), true, "b2a1q"},
        {make_move<CastlingMove>(SqE1, SqH1), false, "e1g1"},
        {make_move<CastlingMove>(SqE1, SqH1), true, "e1h1"},
        {make_move<CastlingMove>(SqE8, SqA8), false, "e8c8"},
        {make_move<CastlingMove>(SqB1, SqA1), false, "b1c1"},
        {make_move<CastlingMove>(SqF1, SqG1), true, "f1g1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_move(c.move, c.chess960), c.text);
}

TEST(PieceChars, LookupBothWays) {
    EXPECT_EQ(PieceChars[9], 'p');
    EXPECT_EQ(PieceChars[6], 'K');
    EXPECT_EQ(std::string(PieceChars).find('x'), std::string::npos);
}
