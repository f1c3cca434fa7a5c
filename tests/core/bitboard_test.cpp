#include <gtest/gtest.h>

#include <random>

#include "core/bitboard.h"

namespace {

Bitboard squares(std::initializer_list<Square> list) {
    Bitboard b = 0;
    for (Square s : list)
        b |= square_bb(s);
    return b;
}

TEST(Bitboard, BetweenAndLineSets) {
    // Bits 0, 9, 18 up to 63: one step up the diagonal adds 8 for the rank and 1 for the file.
    const Bitboard longDiagonal = 0x8040201008040201ULL;
    // The first square is left out and the second kept, so the set depends on argument order.
    // Squares not on a common line, such as a1 and b3, still give the second square alone.
    EXPECT_EQ(BetweenSet[SqA1][SqH8], longDiagonal & ~square_bb(SqA1));
    EXPECT_EQ(BetweenSet[SqA1][SqB3], square_bb(SqB3));
    EXPECT_EQ(BetweenSet[SqE4][SqE4], square_bb(SqE4));
    EXPECT_EQ(BetweenSet[SqE1][SqE4], squares({SqE2, SqE3, SqE4}));
    EXPECT_EQ(LineSet[SqA1][SqC3], longDiagonal);
    EXPECT_EQ(LineSet[SqA1][SqB3], 0u);
    EXPECT_EQ(LineSet[SqD4][SqD4], 0u);
    EXPECT_EQ(LineSet[SqB1][SqG1], Rank1Bits);
    EXPECT_TRUE(aligned(SqA1, SqC3, SqH8));
    EXPECT_FALSE(aligned(SqA1, SqC3, SqH1));
}

TEST(Bitboard, StepAndPawnAttacks) {
    EXPECT_EQ(StepAttacks[Knight][SqA1], squares({SqB3, SqC2}));
    EXPECT_EQ(popcount(StepAttacks[King][SqH4]), 5);
    EXPECT_EQ(StepAttacks[King][SqH4] & FileABits, 0u);
    EXPECT_EQ(popcount(StepAttacks[Knight][SqD4]), 8);
    EXPECT_EQ(PawnAttackSet[White][SqA2], square_bb(SqB3));
    EXPECT_EQ(PawnAttackSet[Black][SqH7], square_bb(SqG6));
    EXPECT_EQ(PawnAttackSet[White][SqE8], 0u);
    // These rows must stay empty; pawn attacks depend on colour and have their own table.
    for (PieceType pt : {NoPieceType, Pawn, PieceType(7)})
        for (Square s = SqA1; s <= SqH8; ++s)
            EXPECT_EQ(StepAttacks[pt][s], 0u);
    EXPECT_EQ(ChebyshevDistance[SqA1][SqH8], 7);
    EXPECT_EQ(ChebyshevDistance[SqB2][SqC4], 2);
}

TEST(Bitboard, SliderLookups) {
    // A blocker is itself attacked, so d6 and f4 are in the set while d7, d8, g4 and h4 behind
    // them are not.
    const Bitboard rook = attacks_of<Rook>(SqD4, squares({SqD6, SqF4}));
    EXPECT_EQ(rook, squares({SqD5, SqD6, SqE4, SqF4, SqD3, SqD2, SqD1, SqC4, SqB4, SqA4}));
    // Edge squares are not in the mask and cannot change the result.
    EXPECT_EQ(attacks_of<Rook>(SqD4, squares({SqD6, SqF4, SqD8, SqH4, SqD4})), rook);
    EXPECT_EQ(popcount(RookEntries[SqA1].mask), 12);
    EXPECT_EQ(popcount(RookEntries[SqE4].mask), 10);
    EXPECT_EQ(popcount(BishopEntries[SqE4].mask), 9);
    EXPECT_EQ(popcount(BishopEntries[SqA1].mask), 6);
    // The block for h8 must end exactly at the end of the table: 1 << 12 = 4096 rook entries, 1 <<
    // 6 = 64 bishop entries.
    EXPECT_EQ(RookEntries[SqH8].attacks + (1 << popcount(RookEntries[SqH8].mask)), RookAttackTable + 102400);
    EXPECT_EQ(BishopEntries[SqH8].attacks + (1 << popcount(BishopEntries[SqH8].mask)), BishopAttackTable + 5248);
    EXPECT_EQ(attacks_of(Queen, SqA1, 0), StepAttacks[Queen][SqA1]);
    EXPECT_EQ(attacks_of(Knight, SqA1, ~Bitboard(0)), StepAttacks[Knight][SqA1]);
}

// Slider lookups against a ray walk for random occupancies.
TEST(Bitboard, SliderLookupsMatchRayWalk) {
    std::mt19937_64 rng(7);
    auto walk = [](Square s, Bitboard occ, std::initializer_list<std::pair<int, int>> dirs) {
        Bitboard result = 0;
        for (auto [df, dr] : dirs)
            for (int f = file_of(s) + df, r = rank_of(s) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) {
                result |= square_bb(make_square(File(f), Rank(r)));
                // Tested after the square is added, so the blocker counts as attacked. The
                // starting square is never tested.
                if (occ & square_bb(make_square(File(f), Rank(r))))
                    break;
            }
        return result;
    };
    for (int i = 0; i < 2000; ++i) {
        // Combining two random words leaves about a quarter of the squares occupied, so rays of
        // varied length occur.
        const Bitboard occ = rng() & rng();
        const Square s = Square(rng() % 64);
        EXPECT_EQ(attacks_of<Rook>(s, occ), walk(s, occ, {{0, 1}, {0, -1}, {1, 0}, {-1, 0}}));
        EXPECT_EQ(attacks_of<Bishop>(s, occ), walk(s, occ, {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}));
    }
}

// The attacks computed along lines (the AArch64 builds' lookup) and the
// table lookup give the same sets on every square, from an empty board to a
// full one.
TEST(Bitboard, LineAttacksEqualTheTableLookup) {
    EXPECT_EQ(reverse_bits(square_bb(SqA1) | square_bb(SqC1)), square_bb(SqH8) | square_bb(SqF8));
    EXPECT_EQ(reverse_bits(0x0123456789ABCDEFULL), 0xF7B3D591E6A2C480ULL);
    std::mt19937_64 rng(11);
    for (Square s = SqA1; s <= SqH8; ++s)
        for (int i = 0; i < 300; ++i) {
            const Bitboard occ = i == 0 ? 0 : i == 1 ? ~Bitboard(0) : i % 2 ? rng() & rng() : rng() & rng() & rng();
            EXPECT_EQ(line_attacks(s, occ, RookLines[s]), slider_lookup(RookEntries[s], occ)) << s << " " << occ;
            EXPECT_EQ(line_attacks(s, occ, BishopLines[s]), slider_lookup(BishopEntries[s], occ)) << s << " " << occ;
        }
}

TEST(Bitboard, Shifts) {
    EXPECT_EQ(shift<East>(FileHBits), 0u);
    EXPECT_EQ(shift<West>(FileABits), 0u);
    EXPECT_EQ(shift<NorthEast>(square_bb(SqH4)), 0u);
    EXPECT_EQ(shift<SouthWest>(square_bb(SqB2)), square_bb(SqA1));
    EXPECT_EQ(shift<North>(Rank8Bits), 0u);
    EXPECT_EQ(pawn_attacks<White>(squares({SqA2, SqH2})), squares({SqB3, SqG3}));
    EXPECT_EQ(pawn_attacks<Black>(square_bb(SqE5)), squares({SqD4, SqF4}));
    // The mask selects bits 3 to 5, which hold 1, 0, 1 and are packed to the bottom; bit 2 lies
    // outside it and is dropped.
    EXPECT_EQ(extract_bits(0b101100, 0b111000), 0b101u);
}

} // namespace
