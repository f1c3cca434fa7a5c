// Per-thread move-ordering statistics: quiet moves by side and from-to
// squares, the first plies from the root, captures, continuation tables keyed
// by an earlier move, and countermoves. Nothing here is shared between threads.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "core/types.h"

// One signed 16-bit statistic that moves toward +-Divisor: each bonus is
// damped by how far the entry already is from zero, so no entry leaves
// [-Divisor, Divisor] as long as |bonus| <= Divisor.
template <int Divisor>
class StatEntry {
public:
    operator int() const { return value; }
    void set(int v) { value = int16_t(v); }
    void apply_bonus(int bonus) { value = int16_t(value + bonus - value * std::abs(bonus) / Divisor); }

private:
    int16_t value;
};

// Largest bonus history_bonus gives; all divisors exceed it.
constexpr int MaxHistoryBonus = 4204;

// Bonus for a move that proved good at depth d.
constexpr int history_bonus(Depth d) { return d > 14 ? 66 : d * (6 * d + 231) - 206; }
static_assert(history_bonus(1) == 31 && history_bonus(14) == MaxHistoryBonus);

constexpr int FromToCount = 4096;
constexpr int PlyHistoryPlies = 4;

struct FromToHistory {
    StatEntry<13365> entry[ColorCount][FromToCount];
    StatEntry<13365>& at(Color c, Move m) { return entry[c][move_from_to(m)]; }
    int at(Color c, Move m) const { return entry[c][move_from_to(m)]; }
};

struct PlyHistory {
    StatEntry<10692> entry[PlyHistoryPlies][FromToCount];
};

struct CaptureHistory {
    StatEntry<10692> entry[PieceCount][SquareCount][PieceTypeCount];
};

// Scores a later move by its piece and destination.
struct PieceToTable {
    StatEntry<29952> entry[PieceCount][SquareCount];
    int at(Piece pc, Square s) const { return entry[pc][s]; }
    StatEntry<29952>& at(Piece pc, Square s) { return entry[pc][s]; }
};

// Selected by a move that was made: whether its side was in check, whether it
// was a capture or promotion, its piece and destination.
struct FollowUpHistory {
    PieceToTable table[2][2][PieceCount][SquareCount];
    // The table that frames before the root and null moves point at.
    PieceToTable* sentinel() { return &table[0][0][NoPiece][SqA1]; }
};

struct CounterMoveTable {
    Move entry[PieceCount][SquareCount];
};
