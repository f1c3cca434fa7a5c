// Which king-and-pawn-against-king positions the pawn side wins, computed by
// retrograde iteration at start-up. Positions are given in the normalised
// view: the pawn side plays white and its pawn stands on files a-d.
#pragma once

#include "core/types.h"

namespace Eval {

// Runs once at start-up, after init_bitboards.
void init_kpk_bitbase();

// sideToMove is White when the pawn side is to move. pawn must be on files
// a-d and ranks 2-7.
bool probe_kpk(Square strongKing, Square pawn, Square weakKing, Color sideToMove);

} // namespace Eval
