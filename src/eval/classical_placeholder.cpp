/*
 * Weights the middlegame score by piece material above 1490, capped at 13630, the endgame score by
 * the rest; the mover gains 28.
 */
#include "eval/classical_placeholder.h"

#include <algorithm>

#include "position/position.h"

namespace Eval {

Value classical_value(const Position& pos) {
    const Score s = pos.psq_score();
    const int phase = std::clamp(int(pos.piece_material()) - 1490, 0, 13630);
    const int v = (score_mg(s) * phase + score_eg(s) * (13630 - phase)) / 13630;
    return Value(pos.side_to_move() == White ? v + 28 : -v + 28);
}

} // namespace Eval
