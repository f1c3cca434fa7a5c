// Move-path counting, the standard proof of the move generator.
#pragma once

#include <cstdint>

class Position;

// Counts the leaf nodes depth plies below pos. Prints one locked line
// "<move>: <count>" per legal root move, in generation order.
uint64_t perft(Position& pos, int depth);

// The same count without any output.
uint64_t perft_count(Position& pos, int depth);
