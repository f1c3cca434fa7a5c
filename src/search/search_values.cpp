#include "search/search_values.h"

#include <cmath>

#include "position/position_owner.h"

int ReductionTable[ReductionTableSize];

Value jittered_draw(const PositionOwner* thread) {
    return Value(thread->node_count.load(std::memory_order_relaxed) & 1 ? 1 : -1);
}

void init_reductions(int threadCount) {
    // Set apart because the logarithm of zero is not finite.
    ReductionTable[0] = 0;
    for (int i = 1; i < ReductionTableSize; ++i)
        ReductionTable[i] = int((21.3 + 2 * std::log(threadCount)) * std::log(i + 0.25 * std::log(i)));
}

int lmr_reduction(bool improving, Depth depth, int moveNumber) {
    const int r = ReductionTable[depth] * ReductionTable[moveNumber];
    // With r = 1000, 1503 / 1024 gives 1, and a node that is not improving gets 2.
    return (r + 503) / 1024 + (r > 915 && !improving);
}
