#include "uci/command_loop.h"

#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/option_registry.h"
#include "eval/trace.h"
#include "nnue/nnue.h"
#include "platform/compiler_report.h"
#include "platform/sync_out.h"
#include "position/position.h"
#include "search/time_manager.h"
#include "tablebases/syzygy.h"
#include "threads/thread_pool.h"
#include "threads/transposition_table.h"
#include "uci/bench.h"
#include "uci/go_command.h"
#include "uci/position_command.h"

namespace {

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// What the loop keeps between commands: the game position and its state records.
struct LoopState {
    Position pos;
    StateListPtr states = std::make_unique<StateList>(1);

    LoopState() { pos.set_from_fen(StartFen, false, states->back(), Threads.main()); }
};

// One command line: its arguments after the command word, and the whole text
// for replies that quote it.
struct CommandLine {
    std::istringstream& args;
    const std::string& text;
};

using CommandHandler = void (*)(LoopState&, CommandLine&);

// quit and stop set the pool's stop flag, so a running search ends and prints
// its best move.
void on_stop(LoopState&, CommandLine&) { Threads.stop_flag = true; }

// Clears the main thread's ponder flag: the search carries on as a normal search.
void on_ponderhit(LoopState&, CommandLine&) { Threads.main()->ponder_flag = false; }

void on_uci(LoopState&, CommandLine&) {
    std::cout << SyncOut::Begin << "id name " << engine_name(true) << "\n" << Options << "\nuciok" << SyncOut::End;
}

// setoption name <name words> [value <value words>]: the word after
// "setoption" is skipped, the name runs up to "value", the value is the rest.
void on_setoption(LoopState&, CommandLine& line) {
    std::string word, name, value;
    line.args >> word;

    while (line.args >> word && word != "value")
        name += (name.empty() ? "" : " ") + word;
    while (line.args >> word)
        value += (value.empty() ? "" : " ") + word;

    if (Options.contains(name))
        Options[name].assign(value);
    else
        std::cout << SyncOut::Begin << "No such option: " << name << SyncOut::End;
}

// go [searchmoves ...] [wtime n] [btime n] [winc n] [binc n] [movestogo n]
// [depth n] [nodes n] [movetime n] [mate n] [perft n] [infinite] [ponder]:
// parses the limits and hands the search to the thread pool.
void on_go(LoopState& state, CommandLine& line) { go_command(line.args, state.pos, state.states); }

// position startpos|fen <fen> [moves <move>...]: replaces the loop's
// position and its state records.
void on_position(LoopState& state, CommandLine& line) {
    position_command(line.args, state.pos, state.states, Options["UCI_Chess960"], Threads.main());
}

void on_ucinewgame(LoopState&, CommandLine&) { new_game(); }

void on_isready(LoopState&, CommandLine&) { std::cout << SyncOut::Begin << "readyok" << SyncOut::End; }

// Mirrors the colours of the loop's position.
void on_flip(LoopState& state, CommandLine&) { state.pos.mirror_colors(); }

bool execute(LoopState& state, const std::string& text);

// bench [arguments]: the benchmark, run on the loop's position.
void on_bench(LoopState& state, CommandLine& line) {
    const std::vector<std::string> commands = build_benchmark(state.pos, line.args);
    run_benchmark(commands,
                  {[&](const std::string& text) { execute(state, text); }, [&] { return state.pos.to_fen(); }});
}

// Shows the loop's position.
void on_d(LoopState& state, CommandLine&) {
    std::cout << SyncOut::Begin << state.pos << Syzygy::tablebase_display_lines(state.pos) << SyncOut::End;
}

// The evaluation report of the loop's position, made on a scratch copy so the
// game's state records are left as they are.
void on_eval(LoopState& state, CommandLine&) {
    StateList scratchStates(1);
    Position scratch;
    scratch.set_from_fen(state.pos.to_fen(), Options["UCI_Chess960"], scratchStates.back(), Threads.main());

    Eval::NNUE::verify_network();
    std::cout << SyncOut::Begin << "\n" << Eval::trace_evaluation(scratch) << SyncOut::End;
}

void on_compiler(LoopState&, CommandLine&) { std::cout << SyncOut::Begin << compiler_report() << SyncOut::End; }

struct Command {
    std::string_view word;
    CommandHandler handler;
};

// Words are matched in full and case-sensitively.
// clang-format off
constexpr Command Commands[] = {
    {"quit",       on_stop},
    {"stop",       on_stop},
    {"ponderhit",  on_ponderhit},
    {"uci",        on_uci},
    {"setoption",  on_setoption},
    {"go",         on_go},
    {"position",   on_position},
    {"ucinewgame", on_ucinewgame},
    {"isready",    on_isready},
    {"flip",       on_flip},
    {"bench",      on_bench},
    {"d",          on_d},
    {"eval",       on_eval},
    {"compiler",   on_compiler},
};
// clang-format on

CommandHandler find_command(std::string_view word) {
    for (const Command& command : Commands)
        if (command.word == word)
            return command.handler;
    return nullptr;
}

// Runs one command line; returns false once the loop has to end.
bool execute(LoopState& state, const std::string& text) {
    std::istringstream args(text);
    std::string word;
    args >> word;

    CommandLine line{args, text};
    if (CommandHandler handler = find_command(word))
        handler(state, line);
    else if (!word.empty() && word[0] != '#')
        std::cout << SyncOut::Begin << "Unknown command: " << text << SyncOut::End;

    return word != "quit";
}

} // namespace

// Waits for a running search, then clears the hash table and the threads'
// statistics and reloads the tablebases.
void new_game() {
    Threads.main()->wait_for_idle();
    Time.reset_node_budget();
    TT.clear();
    Threads.clear_threads();
    Syzygy::setup(Options["SyzygyPath"]);
}

void run_command_loop(int argc, char* argv[]) {
    LoopState state;

    if (argc > 1) {
        std::string text;
        for (int i = 1; i < argc; ++i)
            text += std::string(argv[i]) + " ";
        execute(state, text);
        return;
    }

    for (std::string text;;) {
        // The end of input (or a failed read) counts as "quit".
        if (!std::getline(std::cin, text))
            text = "quit";
        if (!execute(state, text))
            break;
    }
}
