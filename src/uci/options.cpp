#include "uci/options.h"

#include <iostream>
#include <string>

#include "core/option_registry.h"
#include "platform/debug_log.h"
#include "platform/sync_out.h"
#include "uci/engine.h"

namespace {

void say(const std::string& line) { std::cout << SyncOut::Begin << line << SyncOut::End; }

// A file that cannot take the log is refused with the reason; the log open
// before, if any, goes on.
bool set_debug_log_file(const UciOption& o) {
    const std::string problem = DebugLog::start(o.text());
    if (problem.empty())
        return true;
    say("info string Debug Log File " + o.text() + " refused: " + problem);
    return false;
}

// The table is freed and reallocated: never under a running search.
bool set_hash(Engine& engine, const UciOption& o) {
    const auto mb = std::size_t(o);
    engine.threads.wait_for_search_finished();
    if (!engine.tt.set_size(mb, engine.settings.threads)) {
        say("info string Failed to allocate " + std::to_string(mb)
            + "MB for transposition table, keeping the previous size");
        return false;
    }
    engine.settings.hash_mb = mb;
    return true;
}

// A new pool starts with empty statistics and an empty hash table.
bool set_threads(Engine& engine, const UciOption& o) {
    const auto n = std::size_t(o);
    if (!engine.threads.set_thread_count(n)) {
        say("info string Failed to start " + std::to_string(n) + " search threads, keeping "
            + std::to_string(engine.threads.size()));
        return false;
    }
    engine.settings.threads = n;
    engine.tt.clear(n);
    return true;
}

// The tables are unmapped and rebuilt: never under a running search, which
// may be reading them.
bool set_syzygy_path(Engine& engine, const UciOption& o) {
    engine.threads.wait_for_search_finished();
    engine.settings.syzygy_path = o.text();
    engine.load_tablebases(o.text());
    return true;
}

// The network named by the choice is loaded when the network is in use. A
// name found only as a pipe, a device or a directory is refused with a line
// (naming the option's value as sent), and the loaded network stays.
bool choose_network(Engine& engine, const Eval::NNUE::NetworkChoice& choice, const UciOption& o) {
    const std::string refused = engine.choose_network(choice);
    if (refused.empty())
        return true;
    say("info string EvalFile " + o.text() + " refused: " + refused + " is not a regular file");
    return false;
}

AnalysisContempt analysis_contempt_of(const UciOption& o) {
    return o == "Off"     ? AnalysisContempt::Off
           : o == "White" ? AnalysisContempt::White
           : o == "Black" ? AnalysisContempt::Black
                          : AnalysisContempt::Both;
}

const char* analysis_contempt_name(AnalysisContempt a) {
    constexpr const char* Names[] = {"Off", "White", "Black", "Both"};
    return Names[int(a)];
}

// A handler that only keeps the typed setting.
template <typename Field, typename Convert>
UciOption::Handler keep(Field& field, Convert convert) {
    return [&field, convert](const UciOption& o) {
        field = convert(o);
        return true;
    };
}

// A spin or check option whose default is its typed setting's value and
// whose handler keeps that setting.
UciOption spin(int& field, int min, int max) {
    return UciOption(field, min, max, keep(field, [](const UciOption& o) { return int(o); }));
}

UciOption check(bool& field) {
    return UciOption(field, keep(field, [](const UciOption& o) { return bool(o); }));
}

} // namespace

void init_options(Engine& engine) {
    OptionRegistry& o = engine.options;
    EngineSettings& s = engine.settings;
    SearchSettings& search = s.search;

    o.add("Debug Log File", UciOption("", set_debug_log_file));
    o.add("Contempt", spin(search.contempt, -100, 100));
    o.add("Analysis Contempt",
          UciOption("Both var Off var White var Black var Both", analysis_contempt_name(search.analysis_contempt),
                    keep(search.analysis_contempt, analysis_contempt_of)));
    o.add("Threads",
          UciOption(double(s.threads), 1, 512, [&engine](const UciOption& v) { return set_threads(engine, v); }));
    o.add("Hash",
          UciOption(double(s.hash_mb), 1, 33554432, [&engine](const UciOption& v) { return set_hash(engine, v); }));
    o.add("Clear Hash", UciOption([&engine](const UciOption&) {
              engine.new_game();
              return true;
          }));
    o.add("Ponder", check(search.time.ponder));
    o.add("MultiPV", spin(search.multi_pv, 1, 500));
    o.add("Skill Level", spin(search.skill_level, 0, 20));
    o.add("Move Overhead", spin(search.time.move_overhead, 0, 5000));
    o.add("Slow Mover", spin(search.time.slow_mover, 10, 1000));
    o.add("nodestime", spin(search.time.nodes_per_ms, 0, 10000));
    o.add("UCI_Chess960", check(s.chess960));
    o.add("UCI_AnalyseMode", check(search.analyse_mode));
    o.add("UCI_LimitStrength", check(search.limit_strength));
    o.add("UCI_Elo", spin(search.elo, 1350, 2850));
    o.add("UCI_ShowWDL", check(s.show_wdl));
    o.add("SyzygyPath",
          UciOption(s.syzygy_path.c_str(), [&engine](const UciOption& v) { return set_syzygy_path(engine, v); }));
    o.add("SyzygyProbeDepth", spin(search.tablebases.probe_depth, 1, 100));
    o.add("Syzygy50MoveRule", check(search.tablebases.rule50));
    o.add("SyzygyProbeLimit", spin(search.tablebases.probe_limit, 0, 7));
    o.add("Use NNUE", UciOption(search.network.use_network, [&engine](const UciOption& v) {
              Eval::NNUE::NetworkChoice choice = engine.settings.search.network;
              choice.use_network = bool(v);
              return choose_network(engine, choice, v);
          }));
    // An empty name names no network file: the loaded network stays.
    o.add("EvalFile", UciOption(search.network.file.c_str(), [&engine](const UciOption& v) {
              if (v.text().empty())
                  return false;
              Eval::NNUE::NetworkChoice choice = engine.settings.search.network;
              choice.file = v.text();
              return choose_network(engine, choice, v);
          }));
}
