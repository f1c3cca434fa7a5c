// The network on a real position: its state chain holds the accumulators and
// the DirtyPieces that move making records while the network is enabled.
#pragma once

#include "core/types.h"

class Position;

namespace Eval::NNUE {

// Brings the current state's accumulator for the perspective up to date,
// incrementally from an earlier computed state when that is cheaper.
void sync_accumulator(const Position& pos, Color perspective);

// Computes the current state's accumulator for the perspective from the board.
void rebuild_accumulator(const Position& pos, Color perspective);

// The loaded network's value for the side to move; updates the current
// state's accumulator as a side effect. Never allocates.
Value evaluate_network(const Position& pos);

} // namespace Eval::NNUE
