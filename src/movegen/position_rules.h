// The questions about a position that take the move generator to answer.
#pragma once

#include "core/types.h"

class Position;

// For any 16-bit code (hash moves): could it be generated in pos.
bool is_pseudo_legal(const Position& pos, Move m);

// Fifty-move rule or repetition; ply = distance from the search root.
bool draw_by_rule(const Position& pos, int ply);
