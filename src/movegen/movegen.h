// Move generation by kind, in a fixed emission order that the search's move
// ordering relies on. Every kind but Legal is pseudo-legal.
#pragma once

#include <cstddef>

#include "core/types.h"

class Position;

enum GenKind {
    Captures,    // enemy pieces, plus queen promotions to empty squares; not in check
    Quiets,      // empty squares; not in check
    QuietChecks, // quiet moves that give check; not in check
    Evasions,    // side to move in check
    NonEvasions, // side to move not in check
    Legal,       // legal moves only
};

// A move with the ordering value the move selector fills in later.
struct ScoredMove {
    Move move;
    int value;

    operator Move() const { return move; }
    void operator=(Move m) { move = m; }
};

// Appends the moves of kind K to [list, limit) and returns the new end.
// Nothing is written at or past limit, whatever the position.
template <GenKind K>
ScoredMove* generate(const Position& pos, ScoredMove* list, ScoredMove* limit);

// The moves of one kind, on the caller's stack.
template <GenKind K>
struct MoveList {
    explicit MoveList(const Position& pos) : last(generate<K>(pos, moves, moves + MaxMoves)) {}

    const ScoredMove* begin() const { return moves; }
    const ScoredMove* end() const { return last; }
    size_t size() const { return size_t(last - moves); }
    bool contains(Move m) const {
        for (const ScoredMove& sm : *this)
            if (sm.move == m)
                return true;
        return false;
    }

private:
    ScoredMove moves[MaxMoves];
    ScoredMove* last;
};
