// Board masks used by the evaluation terms, computed from shifts so that they
// need no tables of their own.
#pragma once

#include "core/bitboard.h"

namespace Eval {

constexpr Bitboard DarkSquares = 0xAA55AA55AA55AA55ULL;
constexpr Bitboard QueenSideFiles = FileABits | (FileABits << 1) | (FileABits << 2) | (FileABits << 3);
constexpr Bitboard KingSideFiles = ~QueenSideFiles;
constexpr Bitboard CenterFiles = (FileABits << 2) | (FileABits << 3) | (FileABits << 4) | (FileABits << 5);
constexpr Bitboard CenterSquares = (square_bb(SqD4) | square_bb(SqE4) | square_bb(SqD5) | square_bb(SqE5));

constexpr bool opposite_colors(Square a, Square b) { return (file_of(a) + rank_of(a) + file_of(b) + rank_of(b)) & 1; }

constexpr int edge_distance(File f) { return f < FileE ? f : FileH - f; }

constexpr Bitboard adjacent_files(Square s) { return shift<East>(file_bits(s)) | shift<West>(file_bits(s)); }

// Ranks strictly ahead of s from c's side. The split shift keeps every shift
// below 64 bits.
constexpr Bitboard forward_ranks(Color c, Square s) {
    return c == White ? (~Bitboard(0) << (8 * rank_of(s))) << 8 : (~Bitboard(0) >> (8 * (Rank8 - rank_of(s)))) >> 8;
}

constexpr Bitboard forward_file(Color c, Square s) { return forward_ranks(c, s) & file_bits(s); }

// Squares ahead of s on the adjacent files, from c's side.
constexpr Bitboard pawn_attack_span(Color c, Square s) { return forward_ranks(c, s) & adjacent_files(s); }

constexpr Bitboard passed_pawn_span(Color c, Square s) {
    return forward_ranks(c, s) & (adjacent_files(s) | file_bits(s));
}

template <Color C>
constexpr Bitboard pawn_double_attacks(Bitboard pawns) {
    if constexpr (C == White)
        return shift<NorthWest>(pawns) & shift<NorthEast>(pawns);
    else
        return shift<SouthWest>(pawns) & shift<SouthEast>(pawns);
}

// Whole-board step in c's pawn direction.
template <Color C>
constexpr Bitboard shift_up(Bitboard b) {
    return C == White ? shift<North>(b) : shift<South>(b);
}

template <Color C>
constexpr Bitboard shift_down(Bitboard b) {
    return C == White ? shift<South>(b) : shift<North>(b);
}

// A rank mask given for white, seen from c's side.
constexpr Bitboard relative_ranks(Color c, Bitboard whiteRanks) {
    return c == White ? whiteRanks : __builtin_bswap64(whiteRanks);
}

} // namespace Eval
