/*
 * Brings the process-wide state up in dependency order before the command loop and takes the
 * threads down after it; the loop's position needs the main thread created here.
 */
#include "uci/engine_setup.h"

#include <iostream>

#include "core/bitboard.h"
#include "eval/endgames.h"
#include "eval/kpk_bitbase.h"
#include "eval/psqt.h"
#include "nnue/nnue.h"
#include "platform/debug_log.h"
#include "platform/program_paths.h"
#include "platform/sync_out.h"
#include "position/position.h"
#include "threads/thread_pool.h"
#include "uci/command_loop.h"
#include "uci/identification.h"
#include "uci/options.h"

void start_engine(int argc, char* argv[]) {
    std::cout << SyncOut::Begin << engine_name(false) << SyncOut::End;
    record_program_paths(argc, argv);
    init_options(Options);
    init_piece_square_tables();
    init_bitboards();
    init_position_tables();
    Eval::init_kpk_bitbase();
    Eval::register_endgames();
    // The count comes from the options registered above, and new_game below needs the main thread
    // this creates.
    Threads.set_thread_count(std::size_t(Options["Threads"]));
    new_game();
    Eval::NNUE::init(program_paths().binary_directory);
}

void stop_engine() {
    Threads.set_thread_count(0);
    DebugLog::start("");
}
