// Text forms of squares and moves, as printed and parsed over the protocol.
#pragma once

#include <string>

#include "core/types.h"

std::string format_square(Square s);

// "(none)" for NoMove, "0000" for NullMove, otherwise origin and destination
// squares plus a promotion letter. Castling (king takes rook) prints the king's
// target square unless chess960 is set.
std::string format_move(Move m, bool chess960);
