// Process-wide tables that turn piece placements into table indices. Filled
// by init_index_tables (identical on every call), read-only afterwards.
#pragma once

#include <cstdint>

namespace Syzygy {

// The 28 squares below the a1-h8 diagonal numbered in square order, else 0.
extern int BelowDiagonalCode[64];
// The a1-d1-d4 triangle: squares below the diagonal 0..5, then a1, b2, c3, d4 as 6..9.
extern int TriangleCode[64];
// The 462 placements of two kings with the first king in the triangle.
extern int KingPairCode[10][64];
// BinomialTable[k][n] = n choose k.
extern uint64_t BinomialTable[6][64];
// Pawn squares ordered from the edge files inwards; the highest value leads.
extern int PawnOrderCode[64];
// Index base of a leading pawn square and the span per file, for 1..5 leading pawns.
extern uint64_t LeadPawnBase[6][64];
extern uint64_t LeadPawnSpan[6][4];

void init_index_tables();

// n choose k for the arguments the indexing uses; 0 outside the table, so a
// malformed placement can never read outside it.
inline uint64_t binomial(int n, int k) { return (k >= 0 && k < 6 && n >= 0 && n < 64) ? BinomialTable[k][n] : 0; }

constexpr bool on_diagonal(int s) { return (s >> 3) == (s & 7); }
constexpr bool below_diagonal(int s) { return (s >> 3) < (s & 7); }
constexpr bool above_diagonal(int s) { return (s >> 3) > (s & 7); }
// Reflection in the a1-h8 diagonal.
constexpr int transpose(int s) { return ((s & 7) << 3) | (s >> 3); }

} // namespace Syzygy
