#include "uci/engine_setup.h"

#include <iostream>

#include "core/bitboard.h"
#include "eval/psqt.h"
#include "platform/debug_log.h"
#include "position/position.h"
#include "uci/identification.h"
#include "uci/options.h"
#include "uci/program_paths.h"
#include "uci/sync_out.h"

void start_engine(int argc, char* argv[]) {
    std::cout << SyncOut::Begin << engine_name(false) << SyncOut::End;
    record_program_paths(argc, argv);
    init_options(Options);
    init_piece_square_tables();
    init_bitboards();
    init_position_tables();
}

void stop_engine() { DebugLog::start(""); }
