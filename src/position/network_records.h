// Records that the network evaluation keeps inside every PositionState.
#pragma once

#include <cstdint>

#include "core/types.h"

constexpr int AccumulatorSize = 256;

enum AccumulatorStatus : int32_t {
    Empty = 0,        // not computed; may be derived from an earlier state
    Computed = 1,     // values valid
    NeedsRefresh = 2, // must be computed from scratch
};

struct Accumulator {
    alignas(32) int16_t values[ColorCount][AccumulatorSize];
    AccumulatorStatus status[ColorCount];
};

// Pieces displaced by the move that led to a state. Entry 0 is the moving
// piece (the king when castling, the rook is entry 1). A from of NoSquare
// means the piece appeared (promotion); a to of NoSquare means it left the
// board (capture, the promoting pawn).
struct DirtyPieces {
    int32_t count;
    Piece piece[3];
    Square from[3];
    Square to[3];

    void set(int i, Piece pc, Square origin, Square destination) {
        piece[i] = pc;
        from[i] = origin;
        to[i] = destination;
    }
};
