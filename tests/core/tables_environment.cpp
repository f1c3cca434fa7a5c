// Fills the process-wide tables once, in the start-up order, before any test.
#include <gtest/gtest.h>

#include "core/bitboard.h"
#include "eval/endgames.h"
#include "eval/kpk_bitbase.h"
#include "eval/psqt.h"
#include "position/position.h"

namespace {

class TablesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        init_piece_square_tables();
        init_bitboards();
        init_position_tables();
        Eval::init_kpk_bitbase();
        Eval::register_endgames();
    }
};

const auto* const tablesEnvironment = ::testing::AddGlobalTestEnvironment(new TablesEnvironment);

} // namespace
