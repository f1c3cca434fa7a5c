#include "uci/command_loop.h"

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "eval/thread_context.h"
#include "nnue/nnue.h"
#include "platform/compiler_report.h"
#include "platform/console.h"
#include "platform/process_exit.h"
#include "platform/sync_out.h"
#include "position/position.h"
#include "tablebases/syzygy.h"
#include "uci/bench.h"
#include "uci/engine.h"
#include "uci/eval_report.h"
#include "uci/go_command.h"
#include "uci/identification.h"
#include "uci/position_command.h"
#include "uci/search_output.h"

namespace {

// What the loop keeps between commands: the engine, the game position and
// its state records, and whether the commands come from the program
// arguments. The game position has a thread record of its own: the moves of
// a `position` command during a search count there, never on a search
// thread. A build without worker threads also keeps whether a benchmark
// runs and a line held back until the search ends (read_during_search).
struct LoopState {
    explicit LoopState(Engine& e) : engine(e) { pos.set_from_fen(StartFen, false, states->back(), &context); }

    Engine& engine;
    ThreadContext context;
    Position pos;
    StateListPtr states = std::make_unique<StateList>(1);
    bool single_run = false;
    bool benchmark_running = false;
    std::optional<std::string> held_line;
};

// One command line: its arguments after the command word, and the whole text
// for replies that quote it.
struct CommandLine {
    std::istringstream& args;
    const std::string& text;
};

using CommandHandler = void (*)(LoopState&, CommandLine&);

// quit and stop end a running search, which prints its best move.
void on_stop(LoopState& state, CommandLine&) { state.engine.threads.stop(); }

// The search carries on as a normal search.
void on_ponderhit(LoopState& state, CommandLine&) { state.engine.threads.ponderhit(); }

void on_uci(LoopState& state, CommandLine&) {
    std::cout << SyncOut::Begin << "id name " << engine_name(true) << "\n"
              << state.engine.options << "\nuciok" << SyncOut::End;
}

// setoption name <name words> [value <value text>]: the word after
// "setoption" is skipped, the name runs up to "value" (its words joined by
// single blanks), and the value is the rest of the line as sent, after the
// blanks that follow "value": a path keeps its double and trailing blanks.
// Only the carriage return of a Windows line end is not part of it.
void set_option(OptionRegistry& options, CommandLine& line) {
    std::string word, name, value;
    line.args >> word;

    while (line.args >> word && word != "value")
        name += (name.empty() ? "" : " ") + word;
    if (word == "value" && std::getline(line.args >> std::ws, value) && !value.empty() && value.back() == '\r')
        value.pop_back();

    if (options.contains(name))
        options[name].assign(value);
    else
        std::cout << SyncOut::Begin << "No such option: " << name << SyncOut::End;
}

void on_setoption(LoopState& state, CommandLine& line) { set_option(state.engine.options, line); }

// go [searchmoves ...] [wtime n] [btime n] [winc n] [binc n] [movestogo n]
// [depth n] [nodes n] [movetime n] [mate n] [perft n] [infinite] [ponder]:
// parses the limits and hands the search to the thread pool. A run from the
// program arguments cannot send stop or ponderhit, so there a search must
// end by itself.
void on_go(LoopState& state, CommandLine& line) {
    const GoRequest request = parse_go(line.args, state.pos);
    if (state.single_run && !request.ends_by_itself()) {
        std::cout << SyncOut::Begin
                  << "info string No search: from the program arguments a search needs a depth, nodes, movetime, "
                     "mate, perft or clock limit, and cannot be infinite or ponder"
                  << SyncOut::End;
        return;
    }
    Engine& engine = state.engine;
    engine.threads.start_search(state.pos, state.states, request.limits, engine.settings.search, request.ponder);
}

// position startpos|fen <fen> [moves <move>...]: replaces the loop's
// position and its state records.
void on_position(LoopState& state, CommandLine& line) {
    position_command(line.args, state.pos, state.states, state.engine.settings.chess960, &state.context);
}

// A game on the clock follows: the table's fresh pages are backed now, not
// in the time of its first search.
void on_ucinewgame(LoopState& state, CommandLine&) {
    Engine& engine = state.engine;
    engine.new_game();
    engine.tt.back_fresh_block(engine.settings.threads);
}

void on_isready(LoopState&, CommandLine&) { std::cout << SyncOut::Begin << "readyok" << SyncOut::End; }

// Mirrors the colours of the loop's position.
void on_flip(LoopState& state, CommandLine&) { state.pos.mirror_colors(); }

bool execute(LoopState& state, const std::string& text);

// bench [arguments]: the benchmark, run on the loop's position.
void on_bench(LoopState& state, CommandLine& line) {
    const std::vector<std::string> commands = build_benchmark(state.pos, line.args);
    if (commands.empty())
        return;
    ThreadPool& threads = state.engine.threads;
    state.benchmark_running = true;
    run_benchmark(commands, {[&](const std::string& text) { execute(state, text); }, [&] { return state.pos.to_fen(); },
                             [&] {
                                 threads.wait_for_search_finished();
                                 return threads.total_nodes();
                             }});
    state.benchmark_running = false;
}

// Shows the loop's position.
void on_d(LoopState& state, CommandLine&) {
    std::cout << SyncOut::Begin << state.pos << Syzygy::tablebase_display_lines(state.pos) << SyncOut::End;
}

// The evaluation report of the loop's position, made on a scratch copy so the
// game's state records are left as they are. It evaluates with the main
// search thread's caches (no search runs meanwhile).
void on_eval(LoopState& state, CommandLine&) {
    Engine& engine = state.engine;
    StateList scratchStates(1);
    Position scratch;
    scratch.set_from_fen(state.pos.to_fen(), engine.settings.chess960, scratchStates.back(), engine.threads.main());

    const Eval::NNUE::NetworkStatus network = Eval::NNUE::network_status(engine.settings.search.network);
    print_network_status(network);
    if (network.fatal())
        exit_at_once(1);
    std::cout << SyncOut::Begin << "\n" << Eval::trace_evaluation(scratch) << SyncOut::End;
}

void on_compiler(LoopState&, CommandLine&) { std::cout << SyncOut::Begin << compiler_report() << SyncOut::End; }

// Whether a command can run beside a search. Those that cannot change what a
// search reads (options, tables, the pool), use the main thread's evaluation
// caches, or search themselves: a search still running is ended first, as
// by stop, so its bestmove comes before the command takes effect. The loop
// itself never waits on a search that only stop could end.
enum class DuringSearch { Runs, EndsSearch };

struct Command {
    std::string_view word;
    CommandHandler handler;
    DuringSearch during_search;
};

// Words are matched in full and case-sensitively.
// clang-format off
constexpr Command Commands[] = {
    {"quit",       on_stop,       DuringSearch::Runs},
    {"stop",       on_stop,       DuringSearch::Runs},
    {"ponderhit",  on_ponderhit,  DuringSearch::Runs},
    {"uci",        on_uci,        DuringSearch::Runs},
    {"setoption",  on_setoption,  DuringSearch::EndsSearch},
    {"go",         on_go,         DuringSearch::EndsSearch},
    {"position",   on_position,   DuringSearch::Runs},
    {"ucinewgame", on_ucinewgame, DuringSearch::EndsSearch},
    {"isready",    on_isready,    DuringSearch::Runs},
    {"flip",       on_flip,       DuringSearch::Runs},
    {"bench",      on_bench,      DuringSearch::EndsSearch},
    {"d",          on_d,          DuringSearch::Runs},
    {"eval",       on_eval,       DuringSearch::EndsSearch},
    {"compiler",   on_compiler,   DuringSearch::Runs},
};
// clang-format on

const Command* find_command(std::string_view word) {
    for (const Command& command : Commands)
        if (command.word == word)
            return &command;
    return nullptr;
}

// Ends a running search (or perft) as stop does and waits for its end.
void end_search(ThreadPool& threads) {
    threads.stop();
    threads.wait_for_search_finished();
}

// Runs one command line; returns false once the loop has to end.
bool execute(LoopState& state, const std::string& text) {
    std::istringstream args(text);
    std::string word;
    args >> word;

    CommandLine line{args, text};
    if (const Command* command = find_command(word)) {
        if (command->during_search == DuringSearch::EndsSearch)
            end_search(state.engine.threads);
        command->handler(state, line);
    } else if (!word.empty() && word[0] != '#')
        std::cout << SyncOut::Begin << "Unknown command: " << text << SyncOut::End;

    return word != "quit";
}

// Without worker threads a search runs on this thread, inside the go
// command, and hands the loop back its input from time to time (with
// `wait`, when it only waits for stop or ponderhit). The lines that can run
// beside a search run at once, as they would during a search on a thread;
// the first one that cannot ends the search as stop does and waits for its
// end, with every line after it still unread, so that the search's bestmove
// comes first. A benchmark, or a run from the program arguments, reads no
// input during its searches.
void read_during_search(LoopState& state, bool wait) {
    if (state.single_run || state.benchmark_running || state.held_line)
        return;
    if (wait)
        Platform::wait_for_input();
    std::string text;
    while (Platform::input_waiting()) {
        if (!std::getline(std::cin, text))
            text = "quit";
        std::istringstream args(text);
        std::string word;
        args >> word;
        const Command* command = find_command(word);
        if (word == "quit" || (command && command->during_search == DuringSearch::EndsSearch)) {
            state.engine.threads.stop();
            state.held_line = text;
            return;
        }
        execute(state, text);
    }
}

// The next line for the loop: one held back during a search, else one of
// standard input. False at the end of input (or a failed read).
bool next_line(LoopState& state, std::string& text) {
    if (state.held_line) {
        text = *state.held_line;
        state.held_line.reset();
        return true;
    }
    if constexpr (!HasWorkerThreads)
        Platform::wait_for_input();
    return bool(std::getline(std::cin, text));
}

} // namespace

void run_command_loop(Engine& engine, int argc, char* argv[]) {
    LoopState state(engine);

    if (argc > 1) {
        // Joined by single blanks, with none after the last: it would end
        // up in an option's value.
        std::string text;
        for (int i = 1; i < argc; ++i) {
            if (i > 1)
                text += ' ';
            text += argv[i];
        }
        state.single_run = true;
        execute(state, text);
        return;
    }

    if constexpr (!HasWorkerThreads)
        engine.threads.set_command_reader([&state](bool wait) { read_during_search(state, wait); });

    for (std::string text;;) {
        // The end of input (or a failed read) counts as "quit", once a
        // running perft has its count: input piped in ends before the count
        // it asks for.
        if (!next_line(state, text)) {
            if (engine.threads.limits().has(Limit::Perft))
                engine.threads.wait_for_search_finished();
            text = "quit";
        }
        if (!execute(state, text))
            break;
    }
    engine.threads.set_command_reader(nullptr);
}
