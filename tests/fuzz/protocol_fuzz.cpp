// The protocol fuzzer: drives the engine (normally the sanitizer build) with
// a seeded stream of random command lines, restarting it whenever a line
// ends it, and checks that
//   - every isready is answered with readyok within a few seconds,
//   - every search ends with a bestmove that is legal in the position the
//     search was given (and within its searchmoves), within a few seconds of
//     a command that ends it (stop, quit, and every command that needs an
//     idle engine), and every perft with its node count or, once such a
//     command came, with the line that says it was stopped,
//   - nothing else claims to be a bestmove, the engine exits with code 0
//     after quit or the end of its input, and its standard error shows no
//     sanitizer report.
//
//   protocol_fuzz [--engine PATH] [--seed N] [--lines N] [--syzygy DIR]
//                 [--ready-seconds S] [--quiet]
//
// The position each search must fit is worked out with the engine's own
// command parsers (position, go, bench arguments) on a model position.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/bitboard.h"
#include "core/move_text.h"
#include "core/option_registry.h"
#include "eval/psqt.h"
#include "movegen/movegen.h"
#include "position/position.h"
#include "uci/bench.h"
#include "uci/go_command.h"
#include "uci/position_command.h"

#include "engine_pipe.h"
#include "fuzz_commands.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Settings {
    std::string engine = QUILLON_BINARY;
    uint64_t seed = 1;
    uint64_t lines = 20000;
    std::string syzygy_dir;
    int ready_seconds = 10;
    bool quiet = false;
};

// What the engine owes: a bestmove for a search or the count of a perft.
struct Pending {
    bool perft = false;
    std::string fen;
    bool chess960 = false;
    std::vector<Move> searchmoves; // legal ones; empty: every move
    uint64_t line_number = 0;
    std::optional<Clock::time_point> deadline; // set once something ends it
    bool stopped = false;                      // a command that ends a search came
};

struct Ready {
    uint64_t line_number;
    Clock::time_point deadline;
};

// The engine's state as far as the checks need it.
class Model {
public:
    Model() { reset(); }

    // Puts the model where a new engine process starts: start position, standard chess. The new
    // state list must exist before set_from_fen(), which is handed its last element.
    void reset() {
        states = std::make_unique<StateList>(1);
        pos.set_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, states->back(), nullptr);
        chess960 = false;
    }

    Position pos;
    StateListPtr states;
    bool chess960 = false;
};

class Fuzzer {
public:
    // Members are initialised in the order of their declaration, not of this list, so scratch has
    // to stay declared before commands, which receives its path.
    explicit Fuzzer(const Settings& s)
        : settings(s), scratch(make_scratch_dir()), commands(s.seed, {scratch, s.syzygy_dir}) {}
    ~Fuzzer() {
        // With an error_code, remove_all reports a failure instead of throwing it, and an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }

    bool run();

private:
    static std::string make_scratch_dir() {
        // The process id in the name keeps fuzzers that run at the same time from writing into
        // each other's directory.
        const auto dir = std::filesystem::temp_directory_path() / ("quillon-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }

    bool start_engine();
    bool send(const std::string& line);
    bool apply(const std::string& line);
    // Gives each search without a deadline one of ready_seconds from now. Perfts are left alone,
    // and so is a deadline already set, so a second stop cannot extend the time the first one
    // granted.
    void ends_searches(Clock::time_point now);
    bool drain(Clock::time_point until);
    bool take(const std::string& line);
    bool check_bestmove(const Pending& p, const std::string& line);
    // Returns true when something is late, after reporting it through fail(); callers must stop on
    // true here, while the other checks signal failure with false.
    bool overdue(Clock::time_point now);
    bool wait_for_ready();
    bool finish_engine(bool quitSent);
    bool fail(const std::string& what);
    void remember(std::deque<std::string>& log, const std::string& line);

    Settings settings;
    std::string scratch;
    FuzzCommands commands;
    Model model;
    std::unique_ptr<EnginePipe> engine;
    // Answers are matched strictly first in, first out: new entries go to the back in apply(), and
    // take() compares each answer with the front one only.
    std::deque<Pending> pending;
    std::deque<Ready> readies;
    std::deque<std::string> sent_log, received_log;
    // Holds each line sent to the current process, without a limit, and is cleared when a process
    // starts; the two logs above keep just their last lines and run on across restarts.
    std::vector<std::string> process_input;
    uint64_t line_number = 0, processes = 0, bestmoves = 0, perfts = 0, readyoks = 0;
    bool engine_ended = false;
};

// The engine's word split: leading white space skipped, words at blanks.
std::string first_word(const std::string& line) {
    std::istringstream is(line);
    std::string word;
    is >> word;
    return word;
}

// Prints the recent traffic and writes the replay file, then returns false so that a check can end
// with "return fail(...)".
bool Fuzzer::fail(const std::string& what) {
    std::cerr << "FAIL (seed " << settings.seed << ", line " << line_number << "): " << what << "\n";
    std::cerr << "-- last lines sent:\n";
    for (const std::string& l : sent_log)
        std::cerr << "> " << l.substr(0, 300) << "\n";
    std::cerr << "-- last lines received:\n";
    for (const std::string& l : received_log)
        std::cerr << "< " << l.substr(0, 300) << "\n";
    const std::string err = read_file(scratch + "/stderr.txt");
    // Shows at most the last 4000 characters: a text of 10000 is cut at 6000. The size test is
    // needed because the subtraction is unsigned and would wrap for a shorter text, making substr
    // throw.
    std::cerr << "-- engine standard error (end):\n" << err.substr(err.size() > 4000 ? err.size() - 4000 : 0) << "\n";
    // Everything this engine process read, to replay the failure.
    const std::string replay = "protocol_fuzz_seed" + std::to_string(settings.seed) + ".txt";
    // The replay goes to the working directory, not to scratch, because the destructor deletes
    // scratch.
    std::ofstream file(replay, std::ios::binary);
    for (const std::string& l : process_input)
        file << l << '\n';
    std::cerr << "-- the input of this engine process is in " << replay << "\n";
    return false;
}

void Fuzzer::remember(std::deque<std::string>& log, const std::string& line) {
    log.push_back(line);
    if (log.size() > 40)
        log.pop_front();
}

bool Fuzzer::start_engine() {
    engine = std::make_unique<EnginePipe>(settings.engine, scratch + "/stderr.txt");
    if (!engine->running())
        return fail("cannot start " + settings.engine);
    ++processes;
    process_input.clear();
    engine_ended = false;
    // The model and both queues describe one process only. Entries left from the previous one
    // would be held against an engine that never saw those commands.
    model.reset();
    pending.clear();
    readies.clear();
    // The identification line comes first.
    std::string line;
    // The first line is consumed here and bypasses take(), so it is only logged. Start-up gets
    // three times the usual time, 30 seconds by default.
    if (!engine->next_line(line, Clock::now() + std::chrono::seconds(settings.ready_seconds * 3)))
        return fail("no identification line");
    remember(received_log, line);
    return true;
}

void Fuzzer::ends_searches(Clock::time_point now) {
    for (Pending& p : pending) {
        p.stopped = true;
        if (!p.perft && !p.deadline)
            p.deadline = now + std::chrono::seconds(settings.ready_seconds);
    }
}

// Replays the answer on a fresh board. "bestmove e2e4 ponder e7e5" splits into move, the word
// ponder and the reply, with extra empty; a fifth word, or another word in place of ponder, makes
// the line malformed.
bool Fuzzer::check_bestmove(const Pending& p, const std::string& line) {
    std::istringstream is(line);
    std::string word, move, ponderWord, ponder, extra;
    is >> word >> move >> ponderWord >> ponder >> extra;

    // A deque keeps its elements in place when it grows at the end, so the state given to
    // set_from_fen() stays valid when a second one is added for the ponder move.
    std::deque<PositionState> states(1);
    Position pos;
    pos.set_from_fen(p.fen, p.chess960, states.back(), nullptr);
    const MoveList<Legal> legal(pos);
    // In mate or stalemate the one accepted answer is "(none)" with nothing after it.
    if (!legal.size())
        return move == "(none)" && ponderWord.empty() ? true
                                                      : fail("'" + line + "' in a position without moves: " + p.fen);

    const Move m = to_move(pos, move);
    if (m == NoMove)
        return fail("illegal bestmove '" + line + "' for the go of line " + std::to_string(p.line_number) + " in "
                    + p.fen);
    if (!p.searchmoves.empty() && std::find(p.searchmoves.begin(), p.searchmoves.end(), m) == p.searchmoves.end())
        return fail("bestmove '" + line + "' outside the searchmoves of line " + std::to_string(p.line_number));
    if (ponderWord.empty())
        return true;
    if (ponderWord != "ponder" || !extra.empty())
        return fail("malformed bestmove line '" + line + "'");
    // The ponder move is the opponent's reply, so it is legal or not only once the best move has
    // been made on the board.
    states.emplace_back();
    pos.make_move(m, states.back());
    if (to_move(pos, ponder) == NoMove)
        return fail("illegal ponder move in '" + line + "' for " + p.fen);
    return true;
}

bool Fuzzer::take(const std::string& line) {
    remember(received_log, line);
    if (line == "readyok") {
        if (readies.empty())
            return fail("readyok without isready");
        readies.pop_front();
        ++readyoks;
        return true;
    }
    if (line.rfind("bestmove", 0) == 0) {
        if (pending.empty() || pending.front().perft)
            return fail("bestmove without a search: " + line);
        const Pending p = pending.front();
        pending.pop_front();
        ++bestmoves;
        return check_bestmove(p, line);
    }
    if (line.rfind("Nodes searched: ", 0) == 0) {
        if (pending.empty() || !pending.front().perft)
            return fail("perft count without a perft: " + line);
        pending.pop_front();
        ++perfts;
    }
    if (line == "info string Perft stopped") {
        if (pending.empty() || !pending.front().perft || !pending.front().stopped)
            return fail("a perft stopped that nothing stopped: " + line);
        pending.pop_front();
        ++perfts;
    }
    return true;
}

// Takes what the engine writes until `until`.
bool Fuzzer::drain(Clock::time_point until) {
    std::string line;
    // Each line goes through take() at once, so a wrong answer stops the run with the logs still
    // showing what led to it. A false return means fail() has already reported.
    while (engine->next_line(line, until))
        if (!take(line))
            return false;
    if (engine->output_ended())
        engine_ended = true;
    return true;
}

bool Fuzzer::overdue(Clock::time_point now) {
    // Looking at the front is enough here: each isready gets the same span, so the oldest one is
    // due first.
    if (!readies.empty() && now > readies.front().deadline)
        return !fail("isready of line " + std::to_string(readies.front().line_number) + " not answered within "
                     + std::to_string(settings.ready_seconds) + " s");
    // The whole queue is scanned because its deadlines are not in order: a search may have none
    // yet while a perft behind it has had one from the start.
    for (const Pending& p : pending)
        if (p.deadline && now > *p.deadline)
            return !fail(std::string(p.perft ? "perft" : "search") + " of line " + std::to_string(p.line_number)
                         + " did not end after it was stopped");
    return false;
}

bool Fuzzer::wait_for_ready() {
    while (!readies.empty()) {
        // Waiting in slices of 20 ms lets the loop notice an engine that ended or a passed
        // deadline, instead of blocking until a readyok that may not come.
        if (!drain(Clock::now() + milliseconds(20)))
            return false;
        if (engine_ended)
            return fail("the engine ended unasked");
        if (overdue(Clock::now()))
            return false;
    }
    return true;
}

bool Fuzzer::send(const std::string& line) {
    remember(sent_log, line);
    // Recorded before the write, so a line the engine fails to accept is still in the log and the
    // replay file.
    process_input.push_back(line);
    if (!engine->send(line, std::chrono::seconds(settings.ready_seconds)))
        return fail("the engine does not read its input");
    return true;
}

// Works out what the engine owes for a line it is about to read.
bool Fuzzer::apply(const std::string& line) {
    const auto now = Clock::now();
    std::istringstream is(line);
    std::string word;
    is >> word;

    // The model's parsers may answer an info string line: not ours to print.
    std::ostringstream discard;
    std::streambuf* const console = std::cout.rdbuf(discard.rdbuf());

    if (word == "stop" || word == "quit" || word == "setoption" || word == "ucinewgame" || word == "eval"
        || word == "go" || word == "bench")
        ends_searches(now);

    if (word == "isready")
        readies.push_back({line_number, now + std::chrono::seconds(settings.ready_seconds)});
    else if (word == "position")
        position_command(is, model.pos, model.states, model.chess960, nullptr);
    else if (word == "flip")
        model.pos.mirror_colors();
    else if (word == "setoption") {
        // The engine's reading of name and value.
        std::string name, value;
        is >> word;
        while (is >> word && word != "value")
            name += (name.empty() ? "" : " ") + word;
        while (is >> word)
            value += (value.empty() ? "" : " ") + word;
        if (case_insensitive_equal(name, "UCI_Chess960") && (value == "true" || value == "false"))
            model.chess960 = value == "true";
    } else if (word == "go") {
        const GoRequest request = parse_go(is, model.pos);
        Pending p;
        p.perft = request.limits.has(Limit::Perft);
        p.fen = model.pos.to_fen();
        p.chess960 = model.pos.is_chess960();
        p.searchmoves = request.limits.searchmoves;
        p.line_number = line_number;
        if (p.perft)
            p.deadline = now + std::chrono::seconds(settings.ready_seconds * 3);
        pending.push_back(p);
    } else if (word == "bench") {
        std::string args[6] = {"16", "1", "13", "default", "depth", "mixed"};
        for (std::string& a : args)
            if (std::string w; is >> w)
                a = w;
        if (!bench_limit_problem(args[4], args[2])) {
            if (args[3] != "current") {
                std::cout.rdbuf(console);
                return fail("the generator gave a benchmark of more than the current position");
            }
            std::istringstream again("fen " + model.pos.to_fen());
            position_command(again, model.pos, model.states, model.chess960, nullptr);
            if (args[4] != "eval") {
                Pending p;
                p.perft = args[4] == "perft";
                p.fen = model.pos.to_fen();
                p.chess960 = model.pos.is_chess960();
                p.line_number = line_number;
                p.deadline = now + std::chrono::seconds(settings.ready_seconds * 3);
                pending.push_back(p);
            }
        }
    }
    std::cout.rdbuf(console);
    return true;
}

bool Fuzzer::finish_engine(bool quitSent) {
    // Everything owed must come before the engine ends.
    const auto limit = Clock::now() + std::chrono::seconds(settings.ready_seconds * 3);
    if (!quitSent)
        ends_searches(Clock::now());
    int signal = 0;
    const int code = engine->finish(std::chrono::seconds(settings.ready_seconds * 3), signal);
    // Answers written just before the exit are still unread at this point. The queues can be
    // tested for leftovers only after they have been taken.
    if (!drain(limit))
        return false;
    if (signal)
        return fail("the engine was ended by signal " + std::to_string(signal));
    if (code != 0)
        return fail(code == -2 ? "the engine did not exit" : "exit code " + std::to_string(code));
    if (!pending.empty())
        return fail("the engine exited owing the answer to line " + std::to_string(pending.front().line_number));
    if (!readies.empty())
        return fail("the engine exited owing the readyok of line " + std::to_string(readies.front().line_number));
    const std::string report = first_report_line(read_file(scratch + "/stderr.txt"));
    if (!report.empty())
        return fail("report on standard error: " + report);
    engine.reset();
    return true;
}

bool Fuzzer::run() {
    const auto start = Clock::now();
    if (!start_engine())
        return false;
    // The added 1, and the 500 below, keep the counters above zero: they are unsigned and
    // decremented before the test, so a start at 0 would wrap and put the event off practically
    // for ever.
    uint64_t until_sync = 1 + commands.below(40);
    uint64_t until_restart = 500 + commands.below(4000);

    while (line_number < settings.lines) {
        ++line_number;
        // The generator sees the model's current position, so the previous line must have been
        // applied by now.
        const std::string line = commands.next(model.pos, model.chess960);
        if (!apply(line) || !send(line))
            return false;

        const std::string word = first_word(line);
        bool ended = word == "quit";
        // A quit does not count towards the restart, because the short circuit skips the
        // decrement; that process is replaced further down.
        if (!ended && --until_restart == 0) {
            // Now and then the input just ends, as when a GUI goes away.
            until_restart = 500 + commands.below(4000);
            if (!finish_engine(false) || !start_engine())
                return false;
            continue;
        }
        if (ended) {
            if (!finish_engine(true) || !start_engine())
                return false;
            continue;
        }

        // Give searches time to run now and then, so that commands meet them
        // at every stage.
        const auto pause = word == "go" && commands.chance(30) ? milliseconds(1 + commands.below(30)) : milliseconds(0);
        if (!drain(Clock::now() + pause))
            return false;
        if (engine_ended)
            return fail("the engine ended unasked");
        if (overdue(Clock::now()))
            return false;

        // Waiting for a readyok here lets the engine catch up with its input and so bounds how far
        // the fuzzer can run ahead. The isready counts as a line and does not end a running
        // search.
        if (--until_sync == 0) {
            until_sync = 1 + commands.below(40);
            ++line_number;
            if (!apply("isready") || !send("isready") || !wait_for_ready())
                return false;
        }
        if (!settings.quiet && line_number % 10000 < 1)
            std::cout << line_number << " lines, " << processes << " processes, "
                      << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() << " s"
                      << std::endl;
    }
    // No apply() is needed for this quit: it adds nothing to the queues, and finish_engine() tests
    // them for leftovers rather than for deadlines.
    if (!send("quit") || !finish_engine(true))
        return false;

    const auto seconds = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count() / 1000.0;
    std::cout << "protocol fuzz passed: seed " << settings.seed << ", " << line_number << " lines, " << processes
              << " processes, " << bestmoves << " bestmoves, " << perfts << " perfts and " << readyoks
              << " readyoks checked, " << seconds << " s" << std::endl;
    return true;
}

bool parse_arguments(int argc, char* argv[], Settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the value, so the loop does not read it as an option. A missing value
        // gives an empty string, which the numeric options read as 0.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--engine")
            s.engine = value();
        else if (a == "--seed")
            s.seed = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--lines")
            s.lines = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--syzygy")
            s.syzygy_dir = value();
        else if (a == "--ready-seconds")
            s.ready_seconds = std::max(1, std::atoi(value().c_str()));
        else if (a == "--quiet")
            s.quiet = true;
        else {
            std::cerr << "usage: protocol_fuzz [--engine PATH] [--seed N] [--lines N] [--syzygy DIR] "
                         "[--ready-seconds S] [--quiet]\n";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    Settings settings;
    if (!parse_arguments(argc, argv, settings))
        return 2;
    // The tables must be filled before the Fuzzer is built, since its Model sets up a position in
    // the constructor.
    init_piece_square_tables();
    init_bitboards();
    init_position_tables();
    Fuzzer fuzzer(settings);
    return fuzzer.run() ? 0 : 1;
}
