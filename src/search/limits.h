// What a `go` command asks of one search. All fields zero unless given.
#pragma once

#include <cstdint>
#include <vector>

#include "core/types.h"

struct SearchLimits {
    std::vector<Move> searchmoves;
    int64_t time[ColorCount] = {}; // ms left on each clock
    int64_t inc[ColorCount] = {};  // ms added per move
    int64_t node_rate = 0;         // nodes per ms when searching with nodes as time
    int64_t movetime = 0;          // ms
    int64_t start_time = 0;        // now_ms when the command arrived
    int movestogo = 0;
    int depth = 0;
    int mate = 0;
    int perft = 0;
    int infinite = 0;
    uint64_t nodes = 0;

    // The clock drives the search when either side has a time.
    bool use_time_management() const { return time[White] || time[Black]; }
};
