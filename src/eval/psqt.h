// Piece-square tables: each piece's material value plus a bonus for its
// square, white's view (black entries are negated and mirrored). Filled once
// at start-up, read-only afterwards.
#pragma once

#include "core/types.h"

extern Score PieceSquareTable[PieceCount][SquareCount];

// Fills PieceSquareTable; must run before any position is set up.
void init_piece_square_tables();
