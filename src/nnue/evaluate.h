// The static evaluation the search uses: the network or the classical
// evaluation, chosen position by position, damped toward zero as the
// fifty-move count grows and kept below the tablebase score range.
#pragma once

#include "core/types.h"

class Position;

namespace Eval {

// Side to move's point of view, within -(TbWinInMaxPlyValue - 1) .. TbWinInMaxPlyValue - 1.
// The position must have an owner thread (its node count varies the choice).
Value evaluate(const Position& pos);

// The network's value scaled up with the material on the board and down with
// the fifty-move count, plus the tempo; Chess960 positions add the cornered
// bishop correction.
Value adjusted_network_value(const Position& pos);

// Chess960 only: a bishop in a corner walled in by its own pawn, side to
// move's point of view; 0 when no bishop stands in a corner.
Value cornered_bishop_correction(const Position& pos);

} // namespace Eval
