// Stand-in for the classical evaluation until it lands: material and
// piece-square score, tapered by phase.
#pragma once

#include "core/types.h"

class Position;

namespace Eval {

Value classical_value(const Position& pos);

} // namespace Eval
