// Network bookkeeping kept in every position state: the two accumulator
// halves and the pieces the last move displaced.
#pragma once

#include <cstdint>

#include "core/types.h"

enum AccumulatorStatus { Empty, Computed, NeedsRefresh };

struct Accumulator {
    alignas(32) int16_t values[2][256];
    AccumulatorStatus status[2];
};

// Entry 0 is the moving piece (the king when castling, with the rook as
// entry 1). from = NoSquare: the piece appeared; to = NoSquare: it left.
struct DirtyPieces {
    int count;
    Piece piece[3];
    Square from[3];
    Square to[3];
};

// Whether the network evaluation is switched on; set when the network is
// (re)initialised, read by move making and the evaluation.
extern bool nnueEnabled;
