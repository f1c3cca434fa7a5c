#include <iostream>

#include "core/bitboard.h"
#include "eval/endgames.h"
#include "eval/kpk_bitbase.h"
#include "eval/psqt.h"
#include "position/position.h"
#include "uci/command_loop.h"
#include "uci/options.h"

int main(int argc, char* argv[]) {
    std::cout << engine_name(false) << std::endl;

    init_options(Options);
    init_piece_square_tables();
    init_bitboards();
    init_position_tables();
    Eval::init_kpk_bitbase();
    Eval::register_endgames();

    run_command_loop(argc, argv);
    return 0;
}
