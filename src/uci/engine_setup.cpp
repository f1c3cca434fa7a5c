#include "uci/engine_setup.h"

#include <iostream>

#include "core/bitboard.h"
#include "eval/endgames.h"
#include "eval/kpk_bitbase.h"
#include "eval/psqt.h"
#include "nnue/nnue.h"
#include "platform/debug_log.h"
#include "platform/process_exit.h"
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
    // Without its first thread the engine cannot search at all.
    const auto threads = std::size_t(Options["Threads"]);
    if (!Threads.set_thread_count(threads)) {
        std::cerr << "Failed to start " << threads << " search thread" << (threads == 1 ? "." : "s.") << std::endl;
        exit_at_once(1);
    }
    new_game();
    Eval::NNUE::init({bool(Options["Use NNUE"]), Options["EvalFile"].text()}, program_paths().binary_directory);
}

void stop_engine() {
    Threads.set_thread_count(0);
    DebugLog::start("");
}
