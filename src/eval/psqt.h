// The values of the piece-square tables (position/piece_square_table.h).
#pragma once

#include "position/piece_square_table.h"

// Fills PieceSquareTable; must run before any position is set up.
void init_piece_square_tables();
