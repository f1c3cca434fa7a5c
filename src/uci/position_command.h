// The `position` command and the move text it reads.
#pragma once

#include <sstream>
#include <string>

#include "core/types.h"
#include "position/state_list.h"

class Position;
struct PositionOwner;

// The legal move of pos whose text is `text` (a fifth, promotion character
// is lower-cased first), else NoMove.
Move to_move(const Position& pos, std::string text);

// Reads "startpos | fen <fields> [moves ...]" from is. On success replaces
// states by a fresh list and sets pos (owner: thread), playing the moves up
// to the first one that is not legal. A FEN the engine cannot search keeps
// pos and states as they were and answers one "info string" line.
void position_command(std::istringstream& is, Position& pos, StateListPtr& states, bool chess960,
                      PositionOwner* thread);
