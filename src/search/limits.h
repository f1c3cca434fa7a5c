// What a `go` command asks of one search. All fields zero unless given.
#pragma once

#include <cstdint>
#include <vector>

#include "core/types.h"

// The limits whose presence matters apart from their value: a clock, depth,
// node count, move time, mate or perft of 0 still bounds the search.
enum class Limit : uint8_t { WhiteTime, BlackTime, Depth, Nodes, MoveTime, Mate, Perft };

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
    unsigned given = 0; // one bit per Limit that was set

    bool has(Limit limit) const { return given & bit(limit); }
    void mark_given(Limit limit) { given |= bit(limit); }
    static Limit clock_of(Color c) { return c == White ? Limit::WhiteTime : Limit::BlackTime; }

    // The clock drives the search when either side's time was given.
    bool use_time_management() const { return has(Limit::WhiteTime) || has(Limit::BlackTime); }

private:
    static unsigned bit(Limit limit) { return 1u << unsigned(limit); }
};
