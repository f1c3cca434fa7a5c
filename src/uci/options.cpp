#include "uci/options.h"

#include <iostream>

#include "nnue/architecture.h"
#include "nnue/nnue.h"
#include "platform/debug_log.h"
#include "platform/program_paths.h"
#include "platform/sync_out.h"
#include "tablebases/syzygy.h"
#include "threads/thread_pool.h"
#include "threads/transposition_table.h"
#include "uci/command_loop.h"

namespace {

// A file that cannot take the log is refused with the reason; the log open
// before, if any, goes on.
bool on_debug_log_file(const UciOption& o) {
    const std::string problem = DebugLog::start(o.text());
    if (problem.empty())
        return true;
    std::cout << SyncOut::Begin << "info string Debug Log File " << o.text() << " refused: " << problem << SyncOut::End;
    return false;
}

bool on_clear_hash(const UciOption&) {
    new_game();
    return true;
}

// The table is freed and reallocated: never under a running search.
bool on_hash(const UciOption& o) {
    Threads.wait_for_search_finished();
    if (TT.set_size(std::size_t(o)))
        return true;
    std::cout << SyncOut::Begin << "info string Failed to allocate " << std::size_t(o)
              << "MB for transposition table, keeping the previous size" << SyncOut::End;
    return false;
}

bool on_threads(const UciOption& o) {
    if (Threads.set_thread_count(std::size_t(o)))
        return true;
    std::cout << SyncOut::Begin << "info string Failed to start " << std::size_t(o) << " search threads, keeping "
              << Threads.size() << SyncOut::End;
    return false;
}

// The tables are unmapped and rebuilt: never under a running search, which
// may be reading them.
bool on_syzygy_path(const UciOption& o) {
    Threads.wait_for_search_finished();
    load_tablebases(o.text());
    return true;
}

// An empty name names no network file: the loaded network stays. So does
// the loaded network when the name is found only as a pipe, a device or a
// directory, which is refused with a line.
bool on_network_option(const UciOption& o) {
    if (o.type() == "string" && o.text().empty())
        return false;
    const std::string refused =
        Eval::NNUE::init({bool(Options["Use NNUE"]), Options["EvalFile"].text()}, program_paths().binary_directory);
    if (refused.empty())
        return true;
    std::cout << SyncOut::Begin << "info string EvalFile " << o.text() << " refused: " << refused
              << " is not a regular file" << SyncOut::End;
    return false;
}

} // namespace

void init_options(OptionRegistry& o) {
    o.add("Debug Log File", UciOption("", on_debug_log_file));
    o.add("Contempt", UciOption(24, -100, 100));
    o.add("Analysis Contempt", UciOption("Both var Off var White var Black var Both", "Both"));
    o.add("Threads", UciOption(1, 1, 512, on_threads));
    o.add("Hash", UciOption(16, 1, 33554432, on_hash));
    o.add("Clear Hash", UciOption(on_clear_hash));
    o.add("Ponder", UciOption(false));
    o.add("MultiPV", UciOption(1, 1, 500));
    o.add("Skill Level", UciOption(20, 0, 20));
    o.add("Move Overhead", UciOption(10, 0, 5000));
    o.add("Slow Mover", UciOption(100, 10, 1000));
    o.add("nodestime", UciOption(0, 0, 10000));
    o.add("UCI_Chess960", UciOption(false));
    o.add("UCI_AnalyseMode", UciOption(false));
    o.add("UCI_LimitStrength", UciOption(false));
    o.add("UCI_Elo", UciOption(1350, 1350, 2850));
    o.add("UCI_ShowWDL", UciOption(false));
    o.add("SyzygyPath", UciOption("<empty>", on_syzygy_path));
    o.add("SyzygyProbeDepth", UciOption(1, 1, 100));
    o.add("Syzygy50MoveRule", UciOption(true));
    o.add("SyzygyProbeLimit", UciOption(7, 0, 7));
    o.add("Use NNUE", UciOption(true, on_network_option));
    o.add("EvalFile", UciOption(Eval::NNUE::DefaultNetworkName, on_network_option));
}
