// The static evaluation the search uses: the network or the classical
// evaluation, chosen position by position, damped toward zero as the
// fifty-move count grows and kept below the tablebase score range.
#pragma once

#include "core/types.h"

class Position;

namespace Eval {

// Side to move's point of view, within -(TbWinInMaxPlyValue - 1) .. TbWinInMaxPlyValue - 1.
Value evaluate(const Position& pos);

} // namespace Eval
