// The `go` command: its limits.
#pragma once

#include <sstream>

#include "search/limits.h"

class Position;

struct GoRequest {
    SearchLimits limits;
    bool ponder = false;

    // The search ends without stop or ponderhit: it is neither infinite nor
    // pondering, and a depth, node, move time, mate, perft or clock limit is set.
    bool ends_by_itself() const;
};

// Reads the words after "go". start_time is taken first. A number beyond the
// range of its field is cut to that range; a word that does not start with a
// number leaves 0 and ends the reading; unknown words are skipped.
// searchmoves takes the words up to the first that is not move text (0000,
// the null move, is move text) and keeps the moves that are legal in the
// position (when none is kept, all moves are searched). A perft or a mate limit beyond MaxPly is cut to it.
GoRequest parse_go(std::istringstream& is, const Position& pos);
