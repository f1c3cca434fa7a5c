#include "uci/engine.h"

#include <iostream>
#include <optional>

#include "core/bitboard.h"
#include "eval/endgames.h"
#include "eval/kpk_bitbase.h"
#include "eval/psqt.h"
#include "platform/debug_log.h"
#include "platform/process_exit.h"
#include "platform/program_paths.h"
#include "platform/sync_out.h"
#include "position/position.h"
#include "tablebases/syzygy.h"
#include "uci/identification.h"
#include "uci/options.h"

Engine::Engine() { init_options(*this); }

void Engine::start(int argc, char* argv[]) {
    std::cout << SyncOut::Begin << engine_name(false) << SyncOut::End;
    record_program_paths(argc, argv);
    init_piece_square_tables();
    init_bitboards();
    init_position_tables();
    Eval::init_kpk_bitbase();
    Eval::register_endgames();
    // Without its first thread the engine cannot search at all.
    if (!threads.set_thread_count(settings.threads)) {
        std::cerr << "Failed to start " << settings.threads << " search thread" << (settings.threads == 1 ? "." : "s.")
                  << std::endl;
        exit_at_once(1);
    }
    tt.set_size(settings.hash_mb, settings.threads);
    new_game();
    choose_network(settings.search.network);
}

void Engine::stop() {
    threads.set_thread_count(0);
    DebugLog::start("");
}

void Engine::new_game() {
    threads.wait_for_search_finished();
    threads.reset_node_budget();
    tt.clear(settings.threads);
    threads.clear_threads();
    load_tablebases(settings.syzygy_path);
}

void Engine::load_tablebases(const std::string& paths) {
    if (const std::optional<std::size_t> found = Syzygy::setup(paths))
        std::cout << SyncOut::Begin << "info string Found " << *found << " tablebases" << SyncOut::End;
}

std::string Engine::choose_network(const Eval::NNUE::NetworkChoice& choice) {
    const std::string refused = Eval::NNUE::init(choice, program_paths().binary_directory);
    if (refused.empty())
        settings.search.network = choice;
    return refused;
}
