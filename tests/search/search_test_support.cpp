#include "search_test_support.h"

#include <mutex>

#include "core/bitboard.h"
#include "eval/endgames.h"
#include "eval/kpk_bitbase.h"
#include "eval/psqt.h"

void init_search_test_tables() {
    static std::once_flag once;
    std::call_once(once, [] {
        init_piece_square_tables();
        init_bitboards();
        init_position_tables();
        Eval::init_kpk_bitbase();
        Eval::register_endgames();
    });
}
