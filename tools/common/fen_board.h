// The board and side to move of a FEN text, without the rest of a position:
// enough to turn position lists into training records.
#pragma once

#include <string_view>

#include "core/types.h"

namespace Training {

struct FenBoard {
    Piece mailbox[SquareCount];
    Color sideToMove;
    int halfmoveClock;
};

// Reads the placement, side-to-move and (if present) halfmove-clock fields.
// False for text that does not describe 64 squares or names no side; the
// board is not checked for legality.
bool parse_fen_board(std::string_view fen, FenBoard& board);

} // namespace Training
