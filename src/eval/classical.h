// The hand-written evaluation.
#pragma once

#include "core/types.h"

class Position;

namespace Eval {

// Static value of pos for the side to move, tempo included. Uses the material
// and pawn tables and the contempt of pos.owner_thread(), which must be set.
Value classical_value(const Position& pos);

} // namespace Eval
