// The search driven through the protocol on the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "interactive_engine.h"
#include "support/engine_process.h"

namespace {

using namespace std::chrono_literals;

// rfind with start position 0 can only match at the beginning of a line, so this is a prefix test:
// a word further along the line does not count.
bool has_line(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The last info line with a score before the bestmove.
std::string last_score_line(const std::vector<std::string>& lines) {
    // Going backwards makes the first hit the latest score. Without any score line the result is
    // empty, so a caller's find on it fails instead of crashing.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->find(" score ") != std::string::npos)
            return *it;
    return "";
}

// Each test gets its own engine process, because the fixture is built anew for every test; options
// set in one test never reach another.
class ProtocolTest : public ::testing::Test {
protected:
    // Start-up (table building) is over once isready is answered.
    void SetUp() override {
        // Sent before isready, so that the readyok also covers this option.
        engine.send("setoption name Use NNUE value false");
        engine.send("isready");
        bool found;
        engine.read_until("readyok", found);
        // A fatal failure in SetUp keeps the test body from running against an engine that never
        // answered.
        ASSERT_TRUE(found);
    }

    // Sends both commands and collects the output up to the bestmove, which is then the last line.
    // A timeout is recorded as a failure but does not end the test: the lines read so far are
    // still returned, without a bestmove at the end.
    std::vector<std::string> search(const std::string& position, const std::string& go,
                                    std::chrono::milliseconds timeout = 20000ms) {
        engine.send(position);
        engine.send(go);
        bool found;
        auto lines = engine.read_until("bestmove", found, timeout);
        EXPECT_TRUE(found) << go;
        return lines;
    }

    InteractiveEngine engine;
};

TEST_F(ProtocolTest, IsreadyIsAnsweredDuringSearchAndStopEndsInfinite) {
    engine.send("go infinite");
    std::this_thread::sleep_for(200ms);
    engine.send("isready");
    bool found;
    const auto lines = engine.read_until("readyok", found, 1000ms);
    EXPECT_TRUE(found);
    // No bestmove among the lines before readyok means the search was still running when it
    // answered.
    EXPECT_FALSE(has_line(lines, "bestmove"));

    engine.send("stop");
    engine.read_until("bestmove", found, 2000ms);
    EXPECT_TRUE(found);
    // Exit status 0 is expected here although no quit was sent.
    EXPECT_EQ(engine.wait_for_exit(), 0);
}

// An infinite search holds its bestmove even after it found the mate.
TEST_F(ProtocolTest, InfiniteSearchWaitsForStopAfterAMate) {
    engine.send("position fen r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4");
    engine.send("go infinite");
    bool found;
    // The space after the 2 keeps depths such as 20 from matching.
    const auto mate = engine.read_until("info depth 2 ", found);
    ASSERT_TRUE(found);
    EXPECT_NE(mate.back().find(" score mate 1 "), std::string::npos);
    engine.read_until("bestmove", found, 500ms);
    EXPECT_FALSE(found);
    engine.send("stop");
    const auto lines = engine.read_until("bestmove", found, 2000ms);
    ASSERT_TRUE(found);
    // Word 0 is "bestmove" and word 1 the move, so a ponder move after it makes no difference.
    EXPECT_EQ(words_of(lines.back())[1], "h5f7");
}

// A ponder search ignores its clock until ponderhit, then runs as a timed search.
TEST_F(ProtocolTest, PonderhitTurnsPonderingIntoATimedSearch) {
    engine.send("go ponder wtime 1000 btime 1000");
    bool found;
    // With default options a 1000 ms clock allows a move only a few dozen milliseconds (the time
    // manager tests expect a maximum of 28), so 800 ms of silence shows that the clock is not in
    // use yet.
    engine.read_until("bestmove", found, 800ms);
    EXPECT_FALSE(found);
    engine.send("ponderhit");
    engine.read_until("bestmove", found, 1500ms);
    EXPECT_TRUE(found);
}

// No stop comes first: quit itself has to end the infinite search, and a search thread that kept
// running would hold up the exit past the 5 s.
TEST_F(ProtocolTest, QuitDuringSearchExitsCleanly) {
    engine.send("go infinite");
    std::this_thread::sleep_for(200ms);
    engine.send("quit");
    EXPECT_EQ(engine.wait_for_exit(5000ms), 0);
}

// No isready separates the new thread count from the position and go, so these arrive while the
// change may still be under way. Both growing to 8 and shrinking to 1 are tried; the check is the
// bestmove that search() waits for.
TEST_F(ProtocolTest, GoRightAfterChangingThreads) {
    engine.send("setoption name Threads value 8");
    search("position startpos", "go depth 8");
    engine.send("setoption name Threads value 1");
    search("position startpos moves e2e4", "go depth 4");
}

TEST_F(ProtocolTest, LongMoveListIsPlayed) {
    std::string moves;
    // Each round moves both knights out and back, so it returns to the start position after 4
    // plies; 100 rounds make 400 plies.
    for (int i = 0; i < 100; ++i)
        moves += " g1f3 g8f6 f3g1 f6g8";
    const auto lines = search("position startpos moves" + moves, "go depth 6");
    EXPECT_NE(lines.back().find("bestmove "), std::string::npos);
    engine.send("position startpos moves" + moves + " e2e4");
    engine.send("d");
    // The readyok marks the end of the board display, which has no fixed last line to wait for
    // here.
    engine.send("isready");
    bool found;
    const auto display = engine.read_until("readyok", found);
    // 400 plies are 200 full moves, so e2e4 is played in move 201. The pawn move sets the halfmove
    // clock back to 0, and no black pawn could take on e3, so the en passant field is "-".
    EXPECT_TRUE(has_line(display, "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 201"));
}

TEST_F(ProtocolTest, RootsWithoutMoves) {
    struct Case {
        const char* position;
        const char* go;
        const char* info;
    };
    // In the first position the black king is not attacked but has no square (stalemate, a draw
    // score); in the second the queen on g7 gives mate.
    const Case cases[] = {
        {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 5", "info depth 0 score cp 0"},
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go depth 5", "info depth 0 score mate 0"},
    };
    for (const Case& c : cases) {
        const auto lines = search(c.position, c.go);
        // The line before the bestmove is read below, and size() - 2 would wrap around with fewer
        // than two lines.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.info) << c.position;
        EXPECT_EQ(lines.back(), "bestmove (none)") << c.position;
    }
}

// A command that needs an idle engine, sent during a search, ends that search
// first (one bestmove, as for stop) and then takes effect; isready is
// answered after it.
TEST_F(ProtocolTest, CommandsDuringASearchEndItFirst) {
    // The expected total is one bestmove for the interrupted search plus searches_started. The "go
    // depth 30" row gives one bestmove whether it is interrupted or ends by itself.
    const struct {
        const char* go;
        const char* command;
        int searches_started; // by the command itself
    } cases[] = {
        {"go infinite", "ucinewgame", 0},
        {"go infinite", "go depth 2", 1},
        {"go infinite", "setoption name Threads value 2", 0},
        {"go infinite", "setoption name Threads value 1", 0},
        {"go infinite", "setoption name Hash value 32", 0},
        {"go infinite", "setoption name Clear Hash", 0},
        {"go infinite", "setoption name SyzygyPath value /nonexistent", 0},
        {"go infinite", "setoption name MultiPV value 2", 0},
        {"go infinite", "eval", 0},
        {"go infinite", "bench 1 1 2 current depth", 1},
        {"go ponder wtime 1000 btime 1000", "ucinewgame", 0},
        {"go ponder", "go depth 1", 1},
        {"go depth 30", "setoption name Hash value 1", 0},
    };
    // One engine runs through all rows, so option values stay set for the rows after them; only
    // the position is sent again each time.
    for (const auto& c : cases) {
        engine.send("position startpos moves e2e4");
        engine.send(c.go);
        std::this_thread::sleep_for(50ms);
        engine.send(c.command);
        engine.send("isready");
        bool found;
        auto lines = engine.read_until("readyok", found, 20000ms);
        ASSERT_TRUE(found) << c.go << " / " << c.command;
        auto is_bestmove = [](const std::string& l) { return l.rfind("bestmove ", 0) == 0; };
        // The bestmove of the interrupted search comes before readyok.
        const auto first = std::find_if(lines.begin(), lines.end(), is_bestmove);
        EXPECT_NE(first, lines.end()) << c.go << " / " << c.command;
        // A search the command started may end after readyok.
        auto bestmoves = std::count_if(lines.begin(), lines.end(), is_bestmove);
        // For "go depth 2" the first read may hold just the interrupted search's bestmove: the
        // count is 1, and one more read brings it to 2. A timeout clears found, which adds 0 and
        // ends the loop.
        while (bestmoves < 1 + c.searches_started && found) {
            engine.read_until("bestmove", found, 20000ms);
            bestmoves += found;
        }
        // A second isready collects what is still in the output, so a surplus bestmove fails the
        // count just as a missing one does.
        engine.send("isready");
        lines = engine.read_until("readyok", found, 20000ms);
        bestmoves += std::count_if(lines.begin(), lines.end(), is_bestmove);
        EXPECT_EQ(bestmoves, 1 + c.searches_started) << c.go << " / " << c.command;
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait_for_exit(), 0);
}

// The game position counts its moves apart from the search threads: a
// node-limited search gives the same node count, best move and ponder move
// whether or not `position` lines arrive while it runs (their moves once
// counted on the main thread, which moved the node limit and the
// evaluation's node-count choices).
TEST_F(ProtocolTest, PositionLinesDuringASearchLeaveItUnchanged) {
    engine.send("setoption name Use NNUE value true");
    const auto node_limited_search = [&](int positionLines) {
        engine.send("ucinewgame");
        engine.send("position startpos");
        engine.send("go nodes 300000");
        for (int i = 0; i < positionLines; ++i)
            engine.send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1");
        bool found;
        const auto lines = engine.read_until("bestmove", found);
        EXPECT_TRUE(found);
        const auto words = words_of(last_score_line(lines));
        const auto at = std::find(words.begin(), words.end(), "nodes");
        return (at == words.end() ? std::string() : *(at + 1)) + " " + lines.back();
    };
    const std::string quiet = node_limited_search(0);
    EXPECT_EQ(node_limited_search(100), quiet);
    EXPECT_EQ(node_limited_search(0), quiet);
}

// searchmoves takes the words up to the first that is not move text (so the
// limits after it count), leaves out moves that are not legal, and searches
// every move when none is left.
TEST_F(ProtocolTest, SearchmovesEndAtTheFirstWordThatIsNotAMove) {
    // a1a8 has the form of a move but is illegal at the start, as the a2 pawn blocks the rook. In
    // the second row it is dropped while e2e4 after it still counts, and zz ends the list.
    const struct {
        const char* go;
        std::vector<std::string> allowed; // empty: any legal move
    } cases[] = {
        {"go searchmoves e2e4 depth 3", {"e2e4"}},
        {"go searchmoves g1f3 a1a8 e2e4 zz depth 3", {"g1f3", "e2e4"}},
        {"go depth 3 searchmoves a1a8 xxxx", {}},
        {"go searchmoves a1a8 depth 2", {}},
    };
    for (const auto& c : cases) {
        const auto lines = search("position startpos", c.go);
        ASSERT_FALSE(lines.empty());
        const std::string move = words_of(lines.back()).at(1);
        if (c.allowed.empty())
            EXPECT_NE(move, "(none)") << c.go;
        else
            EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), move), c.allowed.end()) << c.go << ": " << move;
    }
}

// The rook on g1 covers g7 and g8, which leaves h8h7 only. The clock of 100 s would allow far more
// than the 2 s accepted here.
TEST_F(ProtocolTest, SingleLegalMoveReturnsQuickly) {
    const auto start = std::chrono::steady_clock::now();
    const auto lines = search("position fen 7k/8/8/8/8/8/8/K5R1 b - - 0 1", "go wtime 100000 btime 100000");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    EXPECT_EQ(words_of(lines.back())[1], "h8h7");
}

TEST_F(ProtocolTest, MultiPvPrintsEachLineAtEachDepth) {
    engine.send("setoption name MultiPV value 3");
    const auto lines = search("position startpos", "go depth 6");
    for (int depth = 1; depth <= 6; ++depth)
        for (int pv = 1; pv <= 3; ++pv) {
            // The closing spaces in head and tag make the numbers match whole, and both must be
            // found in the same line.
            const std::string head = "info depth " + std::to_string(depth) + " ";
            const std::string tag = " multipv " + std::to_string(pv) + " ";
            EXPECT_TRUE(std::any_of(
                lines.begin(), lines.end(),
                [&](const std::string& l) { return l.rfind(head, 0) == 0 && l.find(tag) != std::string::npos; }))
                << depth << " " << pv;
        }
}

// No depth or time is given, so the mate limit itself must end the search. The score counts moves,
// not plies: three plies are mate 2.
TEST_F(ProtocolTest, MateLimitEndsWithTheMate) {
    // 1. Nf6+ gxf6 2. Bxf7#
    const auto lines =
        search("position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "go mate 2");
    EXPECT_NE(last_score_line(lines).find(" score mate 2 "), std::string::npos) << last_score_line(lines);
    EXPECT_EQ(words_of(lines.back())[1], "d5f6");
}

// With several lines the mate limit is met by the best line, not by the line
// searched last.
TEST_F(ProtocolTest, MateLimitEndsWithSeveralLines) {
    engine.send("setoption name MultiPV value 2");
    const auto lines = search("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go mate 1", 5000ms);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(words_of(lines.back())[1], "a1a8");
}

// A limit or clock of 0 is a limit: the answer comes at once (within the
// increment), also when only the mover's clock is given. Generous bounds: a
// search that ignored the limit would run to the timeout.
TEST_F(ProtocolTest, ZeroLimitsAnswerAtOnce) {
    for (const char* go :
         {"go wtime 0 winc 100", "go wtime 0", "go movestogo 1 wtime 0 btime 0",
          "go wtime 0 btime 0 winc 1000 binc 1000", "go depth 0", "go nodes 0", "go movetime 0", "go mate 0"}) {
        const auto start = std::chrono::steady_clock::now();
        const auto lines = search("position startpos", go, 5000ms);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms) << go;
        ASSERT_FALSE(lines.empty()) << go;
        EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << go << ": " << lines.back();
        EXPECT_NE(lines.back(), "bestmove (none)") << go;
    }
    engine.send("go perft 0");
    bool found;
    const auto lines = engine.read_until("Nodes searched", found, 5000ms);
    ASSERT_TRUE(found);
    EXPECT_EQ(lines.back(), "Nodes searched: 1");
}

TEST_F(ProtocolTest, TimeAndNodeLimits) {
    auto start = std::chrono::steady_clock::now();
    // Generous: a sanitizer build on a loaded machine overshoots by a second,
    // while a search that ignored the limit would run to the 20 s timeout.
    search("position startpos", "go movetime 300");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);

    // The node count is the word after "nodes" in the last score line. The bound is twice the
    // limit because large limits are not checked at every node, so some overshoot is normal.
    const auto lines = search("position startpos", "go nodes 20000");
    const auto words = words_of(last_score_line(lines));
    const auto at = std::find(words.begin(), words.end(), "nodes");
    ASSERT_NE(at, words.end());
    EXPECT_LT(std::stoull(*(at + 1)), 40000u);

    start = std::chrono::steady_clock::now();
    search("position startpos", "go wtime 1000 btime 1000 winc 10 binc 10");
    // 1000 ms is the whole clock: a longer search would have lost on time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
}

// Perft prints no bestmove, so search() cannot be used. No position was sent either: 8902 is the
// count for three plies from the start position.
TEST_F(ProtocolTest, PerftLimit) {
    engine.send("go perft 3");
    bool found;
    const auto lines = engine.read_until("Nodes searched", found);
    ASSERT_TRUE(found);
    EXPECT_EQ(lines.back(), "Nodes searched: 8902");
}

// A perft runs beside the command loop as a search does: isready is answered
// at once, and stop or quit end it within moments (a perft 9 takes hours).
// A stopped perft says so instead of giving a count.
TEST_F(ProtocolTest, PerftAnswersIsreadyAndEndsOnStopOrQuit) {
    engine.send("go perft 9");
    engine.send("isready");
    bool found;
    engine.read_until("readyok", found, 2000ms);
    EXPECT_TRUE(found);
    engine.send("stop");
    const auto lines = engine.read_until("info string Perft stopped", found, 2000ms);
    EXPECT_TRUE(found);
    EXPECT_FALSE(has_line(lines, "Nodes searched"));

    engine.send("go perft 9");
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    engine.send("quit");
    EXPECT_EQ(engine.wait_for_exit(5000ms), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
}

// Runs a bench in a new process and returns its node count line from the error stream, or an empty
// string if there is none.
std::string bench_nodes(const std::string& depth) {
    EngineRequest request;
    request.args = {"bench", "16", "1", depth, "default", "depth", "classical"};
    const EngineRun run = run_engine(request);
    for (const std::string& line : split_lines(run.err))
        if (line.rfind("Nodes searched", 0) == 0)
            return line;
    return "";
}

TEST(Bench, SameNodeCountOnEveryRun) {
    const std::string first = bench_nodes("7");
    // Two failed runs would both give an empty string and compare equal.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(bench_nodes("7"), first);
}

} // namespace
