// Shared set-up of the search tests: the process-wide tables, once.
#pragma once

#include <memory>
#include <string>

#include "position/position.h"

void init_search_test_tables();

// A position on its own state record, without an owner thread.
struct TestPosition {
    explicit TestPosition(const std::string& fen) { pos.set_from_fen(fen, false, state, nullptr); }
    PositionState state;
    Position pos;
};
