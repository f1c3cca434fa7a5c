// Very fast games of the engine against itself, for the sanitizer build: a
// crash, a sanitizer report, an illegal move or a move that never comes fails
// the run; moves later than the clock allows are counted and reported.
//
//   fast_games [--engine PATH] [--games N] (--movetime MS | --tc BASE_MS+INC_MS)
//              [--seed N] [--max-plies N] [--hash MB]
//
// Each game starts from the initial position with a few random moves (from
// the seed), so that the games differ. The games end by mate, stalemate, the
// fifty-move rule, a repetition or after --max-plies plies.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "core/bitboard.h"
#include "core/move_text.h"
#include "eval/psqt.h"
#include "movegen/movegen.h"
#include "movegen/position_rules.h"
#include "position/position.h"
#include "uci/position_command.h"

#include "engine_pipe.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Times are in milliseconds. A non-zero movetime selects a fixed time per move, and base and
// increment then play no part.
struct Settings {
    std::string engine = QUILLON_BINARY;
    int games = 4;
    int64_t movetime = 0;
    int64_t base = 0, increment = 0;
    uint64_t seed = 1;
    int max_plies = 200;
    int hash = 8;
    // A move this much past the clock counts as a time loss; the game goes on.
    int64_t margin = 0;
};

// Totals over the whole run. games counts only those played to their end, and worst_overrun is
// measured from the allowed time without the margin.
struct Tally {
    int games = 0, moves = 0, late_moves = 0;
    int64_t worst_overrun = 0;
    int64_t longest_reply = 0;
};

// One engine process and the dialogue with it. start must succeed before command is used; stop may
// be called at any time.
class Player {
public:
    Player(const Settings& s, const std::string& stderr_file) : settings(s), stderr_path(stderr_file) {}

    bool start(std::string& problem) {
        engine = std::make_unique<EnginePipe>(settings.engine, stderr_path);
        // The comma expression stores the message and returns false. running() only shows that the
        // fork worked: a path that cannot be executed ends the child with code 127 and shows up as
        // a failed "uci" exchange.
        if (!engine->running())
            return problem = "cannot start " + settings.engine, false;
        // setoption has no reply to wait for, so the readyok that follows is what shows the engine
        // has got past it.
        return command("uci", "uciok", problem)
               && command("setoption name Hash value " + std::to_string(settings.hash), "", problem)
               && command("isready", "readyok", problem);
    }

    // Sends a line and, when `reply` is given, waits for a line starting with it.
    bool command(const std::string& line, const std::string& reply, std::string& problem,
                 milliseconds timeout = std::chrono::seconds(20)) {
        if (!engine->send(line))
            return problem = "the engine does not read '" + line + "'", false;
        if (reply.empty())
            return true;
        // The deadline is fixed once for the whole wait, so a steady stream of other output cannot
        // extend it.
        const auto deadline = Clock::now() + timeout;
        // Lines that do not begin with `reply` are dropped, such as the info lines ahead of a
        // bestmove.
        for (std::string out; engine->next_line(out, deadline);)
            if (out.rfind(reply, 0) == 0) {
                // play_game reads the move from here, so it must do so before the next command
                // that waits for a reply.
                last_reply = out;
                return true;
            }
        return problem = "no '" + reply + "' after '" + line + "'", false;
    }

    // Ends the engine; empty when it exited cleanly without a report.
    std::string stop() {
        // A player that was never started has nothing to report; main relies on this when the
        // first engine fails and the second is not tried.
        if (!engine)
            return "";
        // The result is ignored because the engine may already be gone; finish finds out how it
        // ended.
        engine->send("quit");
        int signal = 0;
        const int code = engine->finish(std::chrono::seconds(20), signal);
        engine.reset();
        // The signal is tested first, since finish then returns -1 as well. A forced kill after
        // the 20 seconds appears as "exit code -2".
        if (signal)
            return "ended by signal " + std::to_string(signal);
        if (code)
            return "exit code " + std::to_string(code);
        // The file is read only after the process has ended, so reports written during exit, such
        // as leaks, are in it. An engine can print a report and still exit with 0.
        return first_report_line(read_file(stderr_path));
    }

    std::string last_reply;

private:
    // Held by reference: the Settings object must outlive the player.
    const Settings& settings;
    std::string stderr_path;
    std::unique_ptr<EnginePipe> engine;
};

struct Game {
    // Growing a deque at its end leaves existing elements in place, so states already passed to
    // `pos` by reference do not move as a vector's could.
    std::deque<PositionState> states{1};
    Position pos;
    // Each move is preceded by a space, so the text can be joined directly to "position startpos
    // moves".
    std::string moves;
    int plies = 0;

    Game() {
        pos.set_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, states.back(), nullptr);
    }

    void play(Move m) {
        moves += ' ';
        moves += format_move(m, false);
        states.emplace_back();
        pos.make_move(m, states.back());
        ++plies;
    }

    bool over(int maxPlies) const {
        // Any repetition ends the game: the point is crashes, not results.
        return plies >= maxPlies || !MoveList<Legal>(pos).size() || draw_by_rule(pos, plies + 1);
    }
};

// Plays one game and adds to the tally. False means the run must stop, with the reason in
// `problem`; late moves do not cause it.
bool play_game(Player* players[2], const Settings& s, std::mt19937_64& rng, Tally& tally, std::string& problem) {
    Game game;
    // rng() % 5 gives 0 to 4, so the opening has 2 to 6 random plies. Testing over() before each
    // one also ensures that the legal list is not empty, which the modulo below needs.
    for (int i = 0, opening = 2 + int(rng() % 5); i < opening && !game.over(s.max_plies); ++i) {
        const MoveList<Legal> legal(game.pos);
        game.play(legal.begin()[rng() % legal.size()].move);
    }
    int64_t clock[2] = {s.base, s.base};
    // Waiting for readyok keeps the work of ucinewgame out of the first move's time.
    for (int i = 0; i < 2; ++i)
        if (!players[i]->command("ucinewgame", "", problem) || !players[i]->command("isready", "readyok", problem))
            return false;

    while (!game.over(s.max_plies)) {
        const int side = game.pos.side_to_move();
        Player& player = *players[(side + game.plies) % 2 == 0 ? 0 : 1];
        std::string go;
        int64_t allowed;
        if (s.movetime) {
            go = "go movetime " + std::to_string(s.movetime);
            allowed = s.movetime;
        } else {
            go = "go wtime " + std::to_string(clock[White]) + " btime " + std::to_string(clock[Black]) + " winc "
                 + std::to_string(s.increment) + " binc " + std::to_string(s.increment);
            allowed = clock[side];
        }
        if (!player.command("position startpos moves" + game.moves, "", problem))
            return false;
        // Timing starts once the position line has been written, so what is measured includes the
        // pipes and the reader thread as well as the search.
        const auto sent = Clock::now();
        // A hung engine fails the run; a slow one only counts as late.
        if (!player.command(go, "bestmove", problem, milliseconds(allowed + 10000)))
            return false;
        // The cast drops fractions: with 50 ms allowed, a reply after 50.9 ms counts as 50 and is
        // not late.
        const int64_t spent = std::chrono::duration_cast<milliseconds>(Clock::now() - sent).count();
        tally.longest_reply = std::max(tally.longest_reply, spent);
        ++tally.moves;
        if (spent > allowed + s.margin) {
            ++tally.late_moves;
            tally.worst_overrun = std::max(tally.worst_overrun, spent - allowed);
        }
        // An overspent clock stops at zero before the increment is added: 30 ms left, 45 spent and
        // an increment of 10 leave 10 for the next move.
        if (!s.movetime)
            clock[side] = std::max<int64_t>(clock[side] - spent, 0) + s.increment;

        std::istringstream reply(player.last_reply);
        std::string word, text;
        // The second word is the move, as in "bestmove e2e4 ponder e7e5"; the rest is ignored.
        // Without a second word, `text` stays empty.
        reply >> word >> text;
        const Move m = to_move(game.pos, text);
        // over() has just found at least one legal move, so an answer that names none is an error.
        if (m == NoMove) {
            problem = "illegal move '" + player.last_reply + "' after" + game.moves;
            return false;
        }
        game.play(m);
    }
    ++tally.games;
    return true;
}

bool parse_arguments(int argc, char* argv[], Settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves `i` on to the option's value. A value missing at the end of the line reads as "",
        // which atoi turns into 0.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--engine")
            s.engine = value();
        else if (a == "--games")
            s.games = std::atoi(value().c_str());
        else if (a == "--movetime")
            s.movetime = std::atoll(value().c_str());
        else if (a == "--tc") {
            const std::string tc = value();
            // "100+1" gives a base of 100 and an increment of 1. Without a plus, find returns
            // npos, the whole text is the base and the increment is 0.
            const auto plus = tc.find('+');
            s.base = std::atoll(tc.substr(0, plus).c_str());
            s.increment = plus == std::string::npos ? 0 : std::atoll(tc.substr(plus + 1).c_str());
        } else if (a == "--seed")
            s.seed = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--max-plies")
            s.max_plies = std::atoi(value().c_str());
        else if (a == "--hash")
            s.hash = std::atoi(value().c_str());
        else
            return false;
    }
    // The inequality works as an exclusive or: one of movetime and base must be positive, but not
    // both.
    return s.games > 0 && (s.movetime > 0) != (s.base > 0);
}

} // namespace

int main(int argc, char* argv[]) {
    Settings s;
    if (!parse_arguments(argc, argv, s)) {
        std::cerr << "usage: fast_games [--engine PATH] [--games N] (--movetime MS | --tc BASE_MS+INC_MS) [--seed N] "
                     "[--max-plies N] [--hash MB]\n";
        return 2;
    }
    // These fill tables for the positions this tool keeps itself, so they come before the first
    // Game, whose constructor sets up a Position.
    init_piece_square_tables();
    init_bitboards();
    init_position_tables();

    // The process number keeps runs at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("quillon-games-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Each engine needs its own file, because EnginePipe truncates it on opening.
    Player first(s, (dir / "first.txt").string()), second(s, (dir / "second.txt").string());
    Player* players[2] = {&first, &second};

    // One generator serves all games and is drawn from only for the openings, so a seed repeats
    // those but not the engines' replies.
    std::mt19937_64 rng(s.seed);
    Tally tally;
    std::string problem;
    bool ok = first.start(problem) && second.start(problem);
    for (int g = 0; ok && g < s.games; ++g) {
        // Colours alternate from game to game.
        std::swap(players[0], players[1]);
        ok = play_game(players, s, rng, tally, problem);
    }
    // Both engines are stopped even after a failure, but the first problem found is the one kept.
    for (Player* p : {&first, &second})
        if (const std::string end = p->stop(); !end.empty() && problem.empty()) {
            problem = "engine " + end;
            ok = false;
        }
    // With an error code, a failed removal does not throw and cannot change the result. The
    // reports have already been read by stop().
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    const std::string mode = s.movetime ? "movetime " + std::to_string(s.movetime) + " ms"
                                        : "clock " + std::to_string(s.base) + "+" + std::to_string(s.increment) + " ms";
    std::cout << "fast games (" << mode << "): " << tally.games << " games, " << tally.moves << " moves, "
              << tally.late_moves << " late (worst by " << tally.worst_overrun << " ms), longest reply "
              << tally.longest_reply << " ms" << std::endl;
    if (!ok) {
        std::cerr << "FAIL (seed " << s.seed << "): " << problem << std::endl;
        return 1;
    }
    return 0;
}
