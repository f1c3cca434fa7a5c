#include "eval/evaluate.h"

#include <algorithm>

#include "eval/classical.h"
#include "position/position.h"

namespace Eval {

Value evaluate(const Position& pos) {
    // With the network off every position takes the classical value.
    int v = classical_value(pos);

    // Fewer moves left before the fifty-move draw make any advantage less real.
    v = v * (100 - pos.halfmove_clock()) / 100;
    return Value(std::clamp(v, int(-TbWinInMaxPlyValue) + 1, int(TbWinInMaxPlyValue) - 1));
}

} // namespace Eval
