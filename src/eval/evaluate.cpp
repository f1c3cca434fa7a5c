#include "eval/evaluate.h"

#include <algorithm>

#include "eval/classical.h"
#include "position/position.h"

namespace Eval {

Value evaluate(const Position& pos) {
    // The network is not available yet: every position takes the classical path.
    int v = classical_value(pos);

    // Fewer moves left before the fifty-move draw make any advantage less real.
    v = v * (100 - pos.halfmove_clock()) / 100;
    return Value(std::clamp(v, int(-TbWinInMaxPlyValue) + 1, int(TbWinInMaxPlyValue) - 1));
}

} // namespace Eval
