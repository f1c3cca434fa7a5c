// `go perft N` while the search does not exist yet: counts and reports the
// move paths of the loop's position directly.
#pragma once

#include <sstream>

class Position;

// Reads the words after "go"; with "perft N" (N > 0) prints the per-move
// counts and "\nNodes searched: <total>\n". Other limits are ignored.
void go_perft_command(std::istringstream& is, Position& pos);
