// Board geometry: process-wide tables filled once by init_bitboards() at
// start-up and read-only afterwards, plus the bit helpers built on them.
#pragma once

#include <cstdint>

#if defined(__BMI2__)
#include <immintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_acle.h>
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
// The two lines through each square that a slider moves along, the square
// itself left out: file and rank for the rook, the diagonal and the
// anti-diagonal for the bishop. Read by line_attacks.
extern Bitboard RookLines[SquareCount][2];
extern Bitboard BishopLines[SquareCount][2];
extern Bitboard RookAttackTable[102400];
extern Bitboard BishopAttackTable[5248];

// Fills every table above. Runs once at start-up before any position exists.
void init_bitboards();

// ---- Bit helpers ----

constexpr Bitboard square_bb(Square s) { return Bitboard(1) << s; }

// The population count and the bit scans are one instruction each where the
// build's instruction set has them (POPCNT on x86-64 builds that name it,
// CNT, RBIT and CLZ on every AArch64 processor) and library code otherwise.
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

// The bits of b in reverse order: square s goes to 63 - s.
inline Bitboard reverse_bits(Bitboard b) {
#if defined(__aarch64__)
    return __rbitll(b);
#else
    b = (b & 0x5555555555555555ULL) << 1 | (b >> 1 & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) << 2 | (b >> 2 & 0x3333333333333333ULL);
    b = (b & 0x0F0F0F0F0F0F0F0FULL) << 4 | (b >> 4 & 0x0F0F0F0F0F0F0F0FULL);
    return __builtin_bswap64(b);
#endif
}

// The attacks of a slider on s along its two lines, computed instead of
// looked up: the same sets as slider_lookup. Along a line the squares come
// in bit order, so subtracting twice the slider's bit from the occupied
// squares of the line flips the bits from the square above s up to the
// first blocker, and reversing the bits does the same below s (the reversal
// maps every line onto a line of its kind). AArch64 has no bit extract but
// reverses bits in one instruction, which makes this cheaper there than an
// extract in plain code.
inline Bitboard line_attacks(Square s, Bitboard occ, const Bitboard (&lines)[2]) {
    const Bitboard up = Bitboard(2) << s, down = Bitboard(2) << (63 - s);
    Bitboard attacks = 0;
    for (const Bitboard line : lines) {
        const Bitboard blockers = occ & line;
        attacks |= ((blockers - up) ^ reverse_bits(reverse_bits(blockers) - down)) & line;
    }
    return attacks;
}

// Attacks of a piece type from s under occupancy occ. Pawns are not served
// here (use PawnAttackSet); knights and kings ignore occ.
template <PieceType Pt>
inline Bitboard attacks_of(Square s, Bitboard occ) {
    static_assert(Pt != Pawn);
#if defined(__aarch64__)
    if constexpr (Pt == Bishop)
        return line_attacks(s, occ, BishopLines[s]);
    else if constexpr (Pt == Rook)
        return line_attacks(s, occ, RookLines[s]);
#else
    if constexpr (Pt == Bishop)
        return slider_lookup(BishopEntries[s], occ);
    else if constexpr (Pt == Rook)
        return slider_lookup(RookEntries[s], occ);
#endif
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
