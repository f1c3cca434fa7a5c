// Board geometry: process-wide tables filled once by init_bitboards() at
// start-up and read-only afterwards, plus the bit helpers built on them.
#pragma once

#include <cstdint>

#if defined(__BMI2__)
#include <immintrin.h>
#endif

#include "core/types.h"

constexpr Bitboard FileABits = 0x0101010101010101ULL;
constexpr Bitboard FileHBits = FileABits << 7;
constexpr Bitboard Rank1Bits = 0xFFULL;
constexpr Bitboard Rank8Bits = Rank1Bits << 56;

constexpr Bitboard file_bits(File f) { return FileABits << f; }
constexpr Bitboard rank_bits(Rank r) { return Rank1Bits << (8 * r); }
constexpr Bitboard file_bits(Square s) { return file_bits(file_of(s)); }
constexpr Bitboard rank_bits(Square s) { return rank_bits(rank_of(s)); }

// Per-square slider lookup: the occupancy bits that matter for the square and
// the start of the square's block in its attack table. `shift` is kept for
// layout only; the extract-based index does not use it.
struct SliderEntry {
    Bitboard mask;
    Bitboard* attacks;
    unsigned shift;
};

extern Bitboard SquareSet[SquareCount];
extern uint8_t ChebyshevDistance[SquareCount][SquareCount];
extern Bitboard PawnAttackSet[ColorCount][SquareCount];
extern Bitboard StepAttacks[PieceTypeCount][SquareCount];
// Squares strictly between s1 and s2 plus s2 when aligned; otherwise only s2.
extern Bitboard BetweenSet[SquareCount][SquareCount];
// The whole line through two aligned squares, edge to edge; empty otherwise.
extern Bitboard LineSet[SquareCount][SquareCount];
extern SliderEntry RookEntries[SquareCount];
extern SliderEntry BishopEntries[SquareCount];
extern Bitboard RookAttackTable[102400];
extern Bitboard BishopAttackTable[5248];

// Fills every table above. Runs once at start-up before any position exists.
void init_bitboards();

// ---- Bit helpers ----

constexpr Bitboard square_bb(Square s) { return Bitboard(1) << s; }

inline int popcount(Bitboard b) { return __builtin_popcountll(b); }

// Lowest set square; b must not be empty.
inline Square lsb(Bitboard b) { return Square(__builtin_ctzll(b)); }
// Highest set square; b must not be empty.
inline Square msb(Bitboard b) { return Square(63 ^ __builtin_clzll(b)); }

inline Square pop_lsb(Bitboard& b) {
    const Square s = lsb(b);
    b &= b - 1;
    return s;
}

constexpr bool more_than_one(Bitboard b) { return b & (b - 1); }

// Whole-board step in a direction; bits that would wrap round the a/h edge
// or leave the board are dropped.
template <BoardStep D>
constexpr Bitboard shift(Bitboard b) {
    if constexpr (D == North)
        return b << 8;
    else if constexpr (D == South)
        return b >> 8;
    else if constexpr (D == East)
        return (b & ~FileHBits) << 1;
    else if constexpr (D == West)
        return (b & ~FileABits) >> 1;
    else if constexpr (D == NorthEast)
        return (b & ~FileHBits) << 9;
    else if constexpr (D == NorthWest)
        return (b & ~FileABits) << 7;
    else if constexpr (D == SouthEast)
        return (b & ~FileHBits) >> 7;
    else
        return (b & ~FileABits) >> 9;
}

// Squares attacked by all pawns of colour C in b.
template <Color C>
constexpr Bitboard pawn_attacks(Bitboard b) {
    if constexpr (C == White)
        return shift<NorthWest>(b) | shift<NorthEast>(b);
    else
        return shift<SouthWest>(b) | shift<SouthEast>(b);
}

inline bool aligned(Square a, Square b, Square c) { return LineSet[a][b] & square_bb(c); }

inline int distance(Square a, Square b) { return ChebyshevDistance[a][b]; }

// Parallel bit extract: the bits of occ selected by mask, packed to the low end.
inline uint64_t extract_bits(Bitboard occ, Bitboard mask) {
#if defined(__BMI2__)
    return _pext_u64(occ, mask);
#else
    uint64_t result = 0;
    for (uint64_t bit = 1; mask; bit <<= 1, mask &= mask - 1)
        if (occ & mask & -mask)
            result |= bit;
    return result;
#endif
}

inline Bitboard slider_lookup(const SliderEntry& entry, Bitboard occ) {
    return entry.attacks[extract_bits(occ, entry.mask)];
}

// Attacks of a piece type from s under occupancy occ. Pawns are not served
// here (use PawnAttackSet); knights and kings ignore occ.
template <PieceType Pt>
inline Bitboard attacks_of(Square s, Bitboard occ) {
    static_assert(Pt != Pawn);
    if constexpr (Pt == Bishop)
        return slider_lookup(BishopEntries[s], occ);
    else if constexpr (Pt == Rook)
        return slider_lookup(RookEntries[s], occ);
    else if constexpr (Pt == Queen)
        return attacks_of<Bishop>(s, occ) | attacks_of<Rook>(s, occ);
    else
        return StepAttacks[Pt][s];
}

inline Bitboard attacks_of(PieceType pt, Square s, Bitboard occ) {
    switch (pt) {
    case Bishop: return attacks_of<Bishop>(s, occ);
    case Rook: return attacks_of<Rook>(s, occ);
    case Queen: return attacks_of<Queen>(s, occ);
    default: return StepAttacks[pt][s];
    }
}
