// The engine the protocol drives: its options and the typed settings their
// handlers keep, the hash table, the search threads and the report that
// turns what they find into protocol text. The command loop and the option
// handlers work on it; the program and the self-play tool each make one.
#pragma once

#include <string>

#include "core/option_registry.h"
#include "nnue/nnue.h"
#include "search/thread_pool.h"
#include "threads/transposition_table.h"
#include "uci/engine_settings.h"
#include "uci/search_output.h"

class Engine {
public:
    // Registers the options; nothing else is set up yet.
    Engine();
    // Waits for a running search; the threads end with the engine.
    ~Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Prints the identification line, records the program paths, builds
    // every process-wide table, starts the search threads and sizes the hash
    // table (a failure ends the process), resets the game state and loads
    // the network, each step finishing before the next.
    void start(int argc, char* argv[]);

    // Ends the search threads and closes the debug log.
    void stop();

    // Resets the game state between games ("ucinewgame", "Clear Hash"): waits
    // for a running search, then clears the hash table, the threads'
    // statistics and the node budget, and reloads the tablebases.
    void new_game();

    // Registers the tablebases found along `paths` and says how many, unless
    // the path names no folder.
    void load_tablebases(const std::string& paths);

    // Loads the network the choice asks for (see Eval::NNUE::init) and takes
    // the choice into the settings; a refused file is returned and the
    // settings stay.
    std::string choose_network(const Eval::NNUE::NetworkChoice& choice);

    OptionRegistry options;
    EngineSettings settings;
    TranspositionTable tt;
    ProtocolReport report{settings};
    ThreadPool threads{tt, report};
};
