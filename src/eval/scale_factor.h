// How much of the endgame score the stronger side can expect to convert.
#pragma once

#include "core/types.h"

class Position;

namespace Eval {

struct MaterialEntry;
struct PawnEntry;

// Scale factor (out of 64) for the endgame part when `strong` leads: an
// endgame function's verdict, else the material default, refined by general
// rules (opposite bishops, rook endings, lone queen, pawn count, one flank).
int scale_factor(const Position& pos, const MaterialEntry& material, const PawnEntry& pawns, Color strong);

} // namespace Eval
