#include "fuzz_commands.h"

#include <deque>
#include <utility>

#include "core/move_text.h"
#include "movegen/movegen.h"
#include "position/fen_check.h"
#include "position/position.h"

using namespace std::string_literals;

namespace {

// fen_text returns these as they are or uses them as the start for random edits. Several have move
// counters near or beyond the fifty-move limit of 100 plies (99 and 150), and one leaves the
// counters out.
const std::vector<std::string> ValidFens = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", // stalemate
    "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", // mate
    "Q7/8/8/8/8/8/8/k6K b - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "8/8/8/8/8/6k1/6p1/6K1 w - -",
    "4k3/8/8/8/8/8/8/QQQQK3 w - - 150 1",
    "QQQQQQQQ/QQQQQQQK/8/8/8/8/8/k7 b - - 0 1",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
    "5rk1/q6p/2p3bR/1pPp1rP1/1P1Pp3/P3B1Q1/1K3P2/R7 w - - 93 90",
    "8/R7/2q5/8/6k1/8/1P5p/K6R w - - 0 124",
    "6k1/8/8/8/8/8/8/R5K1 w - - 99 80",
};

// Text that is not a FEN the engine can search.
const std::vector<std::string> BrokenFens = {
    "",
    "8/8/8/8/8/8/8/8 w - - 0 1",
    "K7/8/8/8/8/8/8/7K w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2P w - - 0 1",
    "4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/QQQQK3 w - - -1000000 1",
    "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
    "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQ1k1QQ/8/8/8/QQQQKQQQ w - - 0 1",
    "\xff\xfe\0 w"s,
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq e9 -5 -9",
    "k7/8/8/8/8/8/8/K7 w KQkq a3 99999999999999999999 99999999999999999999",
};

// The s suffix on "\0" makes a string of one zero byte; a plain literal would stop at the zero and
// be empty.
const std::vector<std::string> JunkWords = {"",     "-1",    "0",    "1e9",   "nan",  "inf",   "abc", "\r",
                                            "\t",   "\xff",  "\0"s,  "value", "name", "moves", "fen", "startpos",
                                            "true", "TRUE",  "var",  "-",     "KQkq", "w",     "b",   "e2e4",
                                            "0000", "e7e8Q", "E2E4", "e1h1",  "a1a8", "zz"};

// Option names (with the case variants a GUI might send) and odd values; no
// value reaches a large allocation, a missing file or more threads than a
// sanitizer build can run.
std::vector<OptionValues> option_table(const FuzzSettings& s) {
    // Paths are drawn evenly, so adding the tablebase directory three times to these six makes it
    // the choice in 3 of 9 draws instead of 1 of 7.
    std::vector<std::string> paths = {"<empty>", "", "/nonexistent", s.scratch_dir, s.scratch_dir + ";/nonexistent",
                                      ";;;"};
    if (!s.syzygy_dir.empty())
        for (int i = 0; i < 3; ++i)
            paths.push_back(s.syzygy_dir);
    // An option is drawn first and then a name and a value from its row, so repeating a value
    // raises its odds: "Debug Log File" is empty in 3 of 4 draws. Several rows pair the end of a
    // range with the number just past it, such as 100 and 101.
    return {
        {{"Threads", "threads", "THREADS"}, {"1", "2", "3", "1", "0", "513", "-1", "abc", "2.5", "", "1e3"}},
        {{"Hash", "hash"}, {"1", "2", "8", "16", "0", "-5", "33554433", "33554432", "abc", "1.5", ""}},
        {{"Clear Hash", "clear hash"}, {"", "", "yes"}},
        {{"MultiPV", "multipv"}, {"1", "2", "5", "500", "0", "501", "x"}},
        {{"Skill Level"}, {"0", "5", "19", "20", "21", "-1"}},
        {{"UCI_LimitStrength"}, {"true", "false", "TRUE", ""}},
        {{"UCI_Elo"}, {"1350", "2000", "2850", "1349", "9999"}},
        {{"Move Overhead"}, {"0", "10", "100", "5000", "5001", "-1"}},
        {{"Slow Mover"}, {"10", "100", "1000", "9", "x"}},
        {{"nodestime"}, {"0", "0", "1", "600", "10000", "10001"}},
        {{"UCI_Chess960", "uci_chess960"}, {"true", "false", "false", "True", "1"}},
        {{"UCI_AnalyseMode"}, {"true", "false"}},
        {{"UCI_ShowWDL"}, {"true", "false"}},
        {{"Ponder"}, {"true", "false"}},
        {{"Contempt"}, {"-100", "0", "24", "100", "101", "x"}},
        {{"Analysis Contempt"}, {"Off", "white", "Black", "Both", "var", "Sometimes"}},
        {{"SyzygyPath", "syzygypath"}, paths},
        {{"SyzygyProbeDepth"}, {"1", "10", "100", "0", "101"}},
        {{"Syzygy50MoveRule"}, {"true", "false"}},
        {{"SyzygyProbeLimit"}, {"0", "3", "5", "7", "8", "-1"}},
        {{"Use NNUE", "use nnue"}, {"true", "false", "TRUE"}},
        {{"EvalFile"}, {"nn-62ef826d1a6d.nnue", ""}},
        {{"Debug Log File"}, {"", "", "", s.scratch_dir + "/debug.log"}},
        {{"Nonexistent", "", "Threads Hash"}, {"1", ""}},
    };
}

} // namespace

// The table is built from the member `settings`, not from `s`, which has been moved from by then.
// This relies on `settings` being declared before `options` in the class, as members are
// initialised in that order.
FuzzCommands::FuzzCommands(uint64_t seed, FuzzSettings s)
    : rng(seed), settings(std::move(s)), options(option_table(settings)) {}

// Returns the text that follows a go field. Except for perft, a quarter of the draws are edge
// values that overflow, are negative or are no number; the others stay small so that searches are
// short, for example a depth of 1 to 8 or a movetime of 1 to 150.
std::string FuzzCommands::number_for(const std::string& field) {
    static const std::vector<std::string> Edges = {
        "0",  "-1",  "-5", "9223372036854775807", "-9223372036854775808", "99999999999999999999", "2147483648", "abc",
        "+5", "1e3", ""};
    // A perft that nothing stops runs to its end: keep it shallow.
    if (field == "perft")
        return pick({"1", "2", "3", "2", "0", "-1", "x"});
    if (chance(25))
        return pick(Edges);
    if (field == "wtime" || field == "btime")
        return std::to_string(below(3000));
    if (field == "winc" || field == "binc")
        return std::to_string(below(100));
    if (field == "movestogo")
        return std::to_string(below(60));
    if (field == "depth")
        return std::to_string(1 + below(8));
    if (field == "nodes")
        return std::to_string(1 + below(50000));
    if (field == "movetime")
        return std::to_string(1 + below(150));
    if (field == "mate")
        return std::to_string(1 + below(4));
    return "1";
}

std::string FuzzCommands::searchmove_words(const Position& current) {
    std::string words;
    const MoveList<Legal> legal(current);
    // Adds 0 to 4 words, so "searchmoves" may also stand with nothing after it.
    for (int n = int(below(5)); n > 0; --n) {
        words += ' ';
        // The size is tested first because below(0) would wrap n - 1 round to the largest value
        // and index far outside the list. In a mate or stalemate position, only the fixed words
        // are used.
        if (legal.size() && chance(70))
            words += format_move(legal.begin()[below(legal.size())].move, current.is_chess960());
        else
            words += pick({"a1a8", "e2e5", "h7h8q", "e1h1", "xxxx", "0000"});
    }
    return words;
}

std::string FuzzCommands::go_line(const Position& current) {
    static const std::vector<std::string> Fields = {"wtime", "btime", "winc",     "binc", "movestogo",
                                                    "depth", "nodes", "movetime", "mate", "perft"};
    std::string line = "go";
    // A fifth of the lines are a bare "go"; the others get up to four parts, drawn independently,
    // so fields can repeat or contradict each other, as in "go infinite depth 3".
    for (int n = int(below(5)); n > 0; --n) {
        // Of 100 draws, 8 give infinite, 6 ponder, 8 searchmoves, 3 a junk word and 75 a field
        // with a number.
        const int kind = int(below(100));
        if (kind < 8)
            line += " infinite";
        else if (kind < 14)
            line += " ponder";
        else if (kind < 22)
            line += " searchmoves" + searchmove_words(current);
        else if (kind < 25)
            line += " " + pick(JunkWords);
        else {
            const std::string& field = pick(Fields);
            line += " " + field + " " + number_for(field);
        }
    }
    return line;
}

// Overall, 70% are valid FENs, 15% broken ones (half of the remaining 30%) and 15% edited ones. An
// edited FEN may happen to stay valid, so callers have to check the result.
std::string FuzzCommands::fen_text() {
    if (chance(70))
        return pick(ValidFens);
    if (chance(50))
        return pick(BrokenFens);
    // A valid FEN with a few characters changed, dropped or doubled.
    std::string fen = pick(ValidFens);
    // One to three edits. Erasing can shorten the text, so the empty test guards the
    // below(fen.size()) in the next step.
    for (int n = 1 + int(below(3)); n > 0 && !fen.empty(); --n) {
        const std::size_t at = below(fen.size());
        switch (below(3)) {
        // The literal has exactly 32 characters, so the index 0 to 31 stays clear of its closing
        // zero byte. A change to the text needs the same change to the number.
        case 0: fen[at] = "pnbrqkPNBRQK12345678/ -wKQkqa3e6"[below(32)]; break;
        case 1: fen.erase(at, 1); break;
        default: {
            const char doubled = fen[at];
            fen.insert(fen.begin() + std::ptrdiff_t(at), doubled);
            break;
        }
        }
    }
    return fen;
}

// Plays random legal moves from `fen` and returns them as words, each with a space in front. The
// FEN must be one that can be set up, which position_line checks for the texts from fen_text.
std::string FuzzCommands::move_list(const std::string& fen, bool chess960) {
    std::deque<PositionState> states(1);
    Position pos;
    pos.set_from_fen(fen, chess960, states.back(), nullptr);

    std::string words;
    if (chance(5)) {
        // A long shuffle that repeats the position hundreds of times.
        const int rounds = 100 + int(below(300));
        if (fen.rfind("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", 0) == 0)
            for (int i = 0; i < rounds; ++i)
                words += " g1f3 g8f6 f3g1 f6g8";
        return words;
    }
    // The inner draw picks the limit: mostly 0 to 39 plies, and in a tenth of the cases 0 to 199.
    const int plies = int(below(chance(10) ? 200 : 40));
    for (int i = 0; i < plies; ++i) {
        const MoveList<Legal> legal(pos);
        if (!legal.size())
            break;
        const Move m = legal.begin()[below(legal.size())].move;
        std::string text = format_move(m, chess960);
        // Five characters mean a promotion, such as "e7e8q"; some are sent with the piece in upper
        // case, "e7e8Q".
        if (text.size() == 5 && chance(20))
            text[4] = char(text[4] - 'a' + 'A');
        words += " " + text;
        // Each move gets a new state at the end of the deque, where growth does not move the
        // earlier ones.
        states.emplace_back();
        pos.make_move(m, states.back());
    }
    if (chance(15)) {
        // A word that is not a move ends the list; the rest is ignored.
        words += " " + pick(JunkWords);
        words += " e2e4 e7e5";
    }
    return words;
}

std::string FuzzCommands::position_line() {
    const int kind = int(below(100));
    if (kind < 3)
        return pick({"position", "position foo", "position moves e2e4", "position startpos e2e4"});
    // Without the keyword, the moves follow "startpos" directly, which gives another malformed
    // line.
    if (kind < 40)
        return "position startpos" + std::string(chance(85) ? " moves" : "")
               + move_list("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", chess960);
    const std::string fen = fen_text();
    std::string line = "position fen " + fen;
    if (chance(70))
        // Moves are drawn only where the FEN can be set up safely.
        line += " moves" + (fen_problem(fen) ? std::string(" e2e4 e7e5") : move_list(fen, chess960));
    return line;
}

// Both draws are made before the malformed forms are considered, so the references point into
// `options`, which does not change after construction.
std::string FuzzCommands::setoption_line() {
    const OptionValues& option = options[below(options.size())];
    const std::string& name = pick(option.names);
    const std::string& value = pick(option.values);
    if (chance(3))
        return pick({"setoption", "setoption name", "setoption value 5", "setoption name value 3"});
    std::string line = "setoption name " + name;
    // An empty value is sent half the time as "value " with nothing after it and otherwise by
    // leaving the keyword out, so the engine meets both forms.
    if (!(value.empty() && chance(50)))
        line += " value " + value;
    return line;
}

std::string FuzzCommands::bench_line() {
    // pick returns a reference into a temporary list; the returned string is copied from it before
    // the list is destroyed. Keeping the reference itself would leave it dangling.
    return pick({"bench 1 1 2 current depth", "bench 2 1 300 current nodes", "bench 1 2 2 current perft",
                 "bench 1 1 1 current eval", "bench 1 1 40 current movetime", "bench 1 1 3 current depth NNUE",
                 "bench 1 1 3 current depth classical", "bench 16 1 0", "bench 16 1 abc",
                 "bench 16 1 13 default infinite", "bench 16 1 3 default mate", "bench 1 1 -2 current depth"});
}

std::string FuzzCommands::junk_line() {
    const int kind = int(below(100));
    if (kind < 30) {
        // 0 to 199 random bytes, zero and control bytes included. A line break is replaced because
        // it would split the text into two commands.
        std::string text(below(200), ' ');
        for (char& c : text) {
            c = char(below(256));
            if (c == '\n')
                c = ' ';
        }
        return text;
    }
    // The shift is 10 to 20, so this is one character repeated 1024 to 1048576 times.
    if (kind < 32)
        return std::string(1 << (10 + below(11)), "x #"[below(3)]);
    // "\0isready" needs the s suffix to keep its leading zero byte and the text after it.
    std::string line = pick({"isready2", "ISREADY", "Uci", "GO", "#", "# isready", "   ", "", "stop\r", "isready\r",
                             "\0isready"s, "d\t", "foo", "perft 3", "ponderhit now", "position\r", "eval junk"});
    // Up to three junk words follow, set apart by varied white space but never by a line break.
    for (int n = int(below(4)); n > 0; --n)
        line += pick({" ", "\t", "\r", "  "}) + pick(JunkWords);
    return line;
}

// The bounds are running totals out of 1000, so a command's share is the difference from the bound
// before it: 230 for go, 180 for position, 2 for quit and the last 132 for junk. Raising one bound
// takes its share from the next command.
std::string FuzzCommands::next(const Position& current, bool engineChess960) {
    chess960 = engineChess960;
    const int kind = int(below(1000));
    if (kind < 230)
        return go_line(current);
    if (kind < 410)
        return position_line();
    if (kind < 560)
        return setoption_line();
    if (kind < 650)
        return "stop";
    if (kind < 700)
        return "ponderhit";
    if (kind < 760)
        return "isready";
    if (kind < 790)
        return "ucinewgame";
    if (kind < 810)
        return "eval";
    if (kind < 830)
        return "d";
    if (kind < 845)
        return "flip";
    if (kind < 855)
        return "uci";
    if (kind < 860)
        return "compiler";
    if (kind < 866)
        return bench_line();
    if (kind < 868)
        return "quit";
    return junk_line();
}
