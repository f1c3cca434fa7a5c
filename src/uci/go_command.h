// The `go` command: its limits and the start of the search.
#pragma once

#include <sstream>

#include "position/state_list.h"
#include "search/limits.h"

class Position;

struct GoRequest {
    SearchLimits limits;
    bool ponder = false;
};

// Reads the words after "go". start_time is taken first. A number that does
// not parse leaves 0 and ends the reading; unknown words are skipped;
// searchmoves takes every remaining word (NoMove for one that names no legal
// move).
GoRequest parse_go(std::istringstream& is, const Position& pos);

// Parses the limits and starts the search on the pool, handing over the
// game's state records when given.
void go_command(std::istringstream& is, Position& pos, StateListPtr& states);
