// One legal move at the root of a search with what the search and the
// tablebase ranking record about it.
#pragma once

#include <vector>

#include "core/types.h"

struct RootMove {
    explicit RootMove(Move m) : pv(1, m) {}

    Value score = -InfiniteValue; // latest search score; -InfiniteValue when not best in the last root search
    Value prev_score = -InfiniteValue;
    int sel_depth = 0;
    int tablebase_rank = 0; // higher is better; 0 when not ranked
    Value tablebase_score = DrawValue;
    std::vector<Move> pv; // pv[0] is the move itself
};

using RootMoves = std::vector<RootMove>;
