// Fills the process-wide tables once, in the start-up order, before any test.
#include <gtest/gtest.h>

#include "core/bitboard.h"
#include "eval/psqt.h"
#include "position/position.h"

namespace {

class TablesEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        init_piece_square_tables();
        init_bitboards();
        init_position_tables();
    }
};

const auto* const tablesEnvironment = ::testing::AddGlobalTestEnvironment(new TablesEnvironment);

} // namespace
