// The hand-written evaluation.
#pragma once

#include "core/types.h"

class Position;

namespace Eval {

// Static value of pos for the side to move, tempo included. Uses the material
// and pawn tables and the contempt of the position's owner, which must be set
// (eval/thread_context.h).
Value classical_value(const Position& pos);

} // namespace Eval
