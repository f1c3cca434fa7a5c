#include "core/bitboard.h"

#include <algorithm>
#include <cstdlib>

Bitboard SquareSet[SquareCount];
uint8_t ChebyshevDistance[SquareCount][SquareCount];
Bitboard PawnAttackSet[ColorCount][SquareCount];
Bitboard StepAttacks[PieceTypeCount][SquareCount];
Bitboard BetweenSet[SquareCount][SquareCount];
Bitboard LineSet[SquareCount][SquareCount];
SliderEntry RookEntries[SquareCount];
SliderEntry BishopEntries[SquareCount];
Bitboard RookLines[SquareCount][2];
Bitboard BishopLines[SquareCount][2];
Bitboard RookAttackTable[102400];
Bitboard BishopAttackTable[5248];

namespace {

// A step that lands on the board without wrapping round the a/h edge.
Bitboard safe_step(Square s, int step) {
    const int to = int(s) + step;
    // The limit is 2 because a knight step spans two files or ranks. A wrapped step lands much
    // farther off: h1 (7) plus 1 is a2 (8), at distance 7, so the result is empty.
    return to >= 0 && to < 64 && ChebyshevDistance[s][to] <= 2 ? square_bb(Square(to)) : 0;
}

Bitboard sliding_attack(const int (&directions)[4], Square s, Bitboard occ) {
    Bitboard attack = 0;
    for (int step : directions) {
        Square sq = s;
        while (Bitboard next = safe_step(sq, step)) {
            sq = Square(int(sq) + step);
            // Added before the occupancy test, so the blocker's own square counts as attacked.
            attack |= next;
            if (occ & next)
                break;
        }
    }
    return attack;
}

// Also the lines of each square: the rays of each pair of opposite directions.
void fill_slider_tables(const int (&directions)[4], SliderEntry* entries, Bitboard* table, Bitboard (*lines)[2]) {
    // The squares beyond each square in each direction: a ray stops at its
    // first blocker, the nearest square in the direction of travel.
    Bitboard beyond[4][SquareCount];
    for (int d = 0; d < 4; ++d)
        for (Square s = SqA1; s <= SqH8; ++s)
            beyond[d][s] = sliding_attack({directions[d], directions[d], directions[d], directions[d]}, s, 0);
    for (Square s = SqA1; s <= SqH8; ++s) {
        int line = 0;
        for (int d = 0; d < 4; ++d)
            for (int opposite = d + 1; opposite < 4; ++opposite)
                if (directions[opposite] == -directions[d])
                    lines[s][line++] = beyond[d][s] | beyond[opposite][s];
    }

    Bitboard* block = table;
    for (Square s = SqA1; s <= SqH8; ++s) {
        const Bitboard edges = ((Rank1Bits | Rank8Bits) & ~rank_bits(s)) | ((FileABits | FileHBits) & ~file_bits(s));
        SliderEntry& entry = entries[s];
        entry.mask = sliding_attack(directions, s, 0) & ~edges;
        entry.shift = 64 - popcount(entry.mask);
        entry.attacks = block;

        Bitboard subset = 0;
        do {
            Bitboard attack = 0;
            for (int d = 0; d < 4; ++d) {
                const Bitboard blockers = beyond[d][s] & subset;
                attack |= blockers ? beyond[d][s] ^ beyond[d][directions[d] > 0 ? lsb(blockers) : msb(blockers)]
                                   : beyond[d][s];
            }
            block[extract_bits(subset, entry.mask)] = attack;
            subset = (subset - entry.mask) & entry.mask;
        } while (subset);
        block += Bitboard(1) << popcount(entry.mask);
    }
}

constexpr int RookDirections[4] = {North, South, East, West};
constexpr int BishopDirections[4] = {NorthEast, SouthEast, SouthWest, NorthWest};

} // namespace

void init_bitboards() {
    for (Square s = SqA1; s <= SqH8; ++s)
        SquareSet[s] = square_bb(s);

    for (Square s1 = SqA1; s1 <= SqH8; ++s1)
        for (Square s2 = SqA1; s2 <= SqH8; ++s2)
            ChebyshevDistance[s1][s2] =
                uint8_t(std::max(std::abs(file_of(s1) - file_of(s2)), std::abs(rank_of(s1) - rank_of(s2))));

    fill_slider_tables(RookDirections, RookEntries, RookAttackTable, RookLines);
    fill_slider_tables(BishopDirections, BishopEntries, BishopAttackTable, BishopLines);

    for (Square s = SqA1; s <= SqH8; ++s) {
        PawnAttackSet[White][s] = pawn_attacks<White>(square_bb(s));
        PawnAttackSet[Black][s] = pawn_attacks<Black>(square_bb(s));

        StepAttacks[King][s] = StepAttacks[Knight][s] = 0;
        for (int step : {-9, -8, -7, -1, 1, 7, 8, 9})
            StepAttacks[King][s] |= safe_step(s, step);
        for (int step : {-17, -15, -10, -6, 6, 10, 15, 17})
            StepAttacks[Knight][s] |= safe_step(s, step);

        StepAttacks[Bishop][s] = attacks_of<Bishop>(s, 0);
        StepAttacks[Rook][s] = attacks_of<Rook>(s, 0);
        StepAttacks[Queen][s] = StepAttacks[Bishop][s] | StepAttacks[Rook][s];

        for (Square s2 = SqA1; s2 <= SqH8; ++s2) {
            BetweenSet[s][s2] = square_bb(s2);
            LineSet[s][s2] = 0;
        }
        for (PieceType pt : {Bishop, Rook})
            for (Bitboard targets = StepAttacks[pt][s]; targets;) {
                const Square s2 = pop_lsb(targets);
                LineSet[s][s2] = (attacks_of(pt, s, 0) & attacks_of(pt, s2, 0)) | square_bb(s) | square_bb(s2);
                BetweenSet[s][s2] =
                    (attacks_of(pt, s, square_bb(s2)) & attacks_of(pt, s2, square_bb(s))) | square_bb(s2);
            }
    }
}
