// The game's state records: the root's first, one per move played. A deque
// never moves its elements, so the position and search threads may keep
// pointers into it.
#pragma once

#include <deque>
#include <memory>

#include "position/position.h"

using StateList = std::deque<PositionState>;
using StateListPtr = std::unique_ptr<StateList>;
