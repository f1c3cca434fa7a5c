// The tablebases seen through the protocol of the real binary: the report of
// SyzygyPath, the display lines of `d`, and the scores and tbhits of a search.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "search/interactive_engine.h"
#include "support/transcript.h"
#include "tb_test_support.h"

namespace fs = std::filesystem;

namespace {

// 31753, the score of a tablebase win, in the protocol's centipawns.
const std::string TablebaseWinText = "score cp 15265";

// Queen against rook, 47 plies from the rook's fall: won, but only by a plan.
const char* const QueenWinsFen = "8/2k5/8/8/3r4/8/8/4KQ2 w - - 0 1";
const int QueenWinsLegalMoves = 18;

int count_wdl_files(const std::string& dir) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        n += entry.path().extension() == ".rtbw";
    return n;
}

// A fresh folder with links to the WDL files of `dir` only.
fs::path wdl_only_copy(const std::string& dir, const std::string& tag) {
    const fs::path folder = tb_test::make_temp_dir(tag);
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".rtbw")
            tb_test::link_file(entry.path(), folder / entry.path().filename());
    return folder;
}

// The words after `key` on a line, as a number (-1 when absent).
long long field(const std::string& line, const std::string& key) {
    const auto words = words_of(line);
    const auto it = std::find(words.begin(), words.end(), key);
    return it == words.end() || it + 1 == words.end() ? -1 : std::stoll(*(it + 1));
}

class TablebaseSearch : public ::testing::Test {
protected:
    void start(const std::string& path) {
        engine.send("setoption name Use NNUE value false");
        engine.send("setoption name SyzygyPath value " + path);
        engine.send("isready");
        bool found;
        engine.read_until("readyok", found);
        ASSERT_TRUE(found);
    }

    // The last info line with a score, and the bestmove line.
    std::pair<std::string, std::string> search(const std::string& fen, const std::string& go) {
        engine.send("position fen " + fen);
        engine.send(go);
        bool found;
        const auto lines = engine.read_until("bestmove", found);
        EXPECT_TRUE(found) << fen;
        std::string last;
        for (const std::string& l : lines)
            if (l.find(" score ") != std::string::npos)
                last = l;
        return {last, found ? lines.back() : ""};
    }

    // The WDL line that `d` shows after the best move of a bestmove line.
    std::string wdl_after(const std::string& fen, const std::string& bestLine) {
        const auto words = words_of(bestLine);
        if (words.size() < 2)
            return "";
        engine.send("position fen " + fen + " moves " + words[1]);
        engine.send("d");
        bool found;
        const auto lines = engine.read_until("Tablebases WDL:", found);
        return found ? lines.back() : "";
    }

    InteractiveEngine engine;
};

} // namespace

TEST(TablebaseProtocol, PathIsReportedAndDisplayShowsTheProbes) {
    REQUIRE_SYZYGY_FILES(dir);
    // White mates at once with Qh7 (the rook cannot reach h7), and KRvKR
    // without a capture is a draw; with castling rights nothing is probed.
    const std::string text = "> setoption name Use NNUE value false\n"
                             "> setoption name SyzygyPath value "
                             + dir
                             + "\n"
                               "> position fen 7k/4Q3/6K1/8/8/8/8/1r6 w - - 0 1\n"
                               "> d\n"
                               "> position fen 8/8/3k4/8/2r5/8/4R3/4K3 w - - 0 1\n"
                               "> d\n"
                               "> position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\n"
                               "> d\n"
                               "> setoption name SyzygyPath value <empty>\n"
                               "> position fen 8/8/3k4/8/2r5/8/4R3/4K3 w - - 0 1\n"
                               "> d\n"
                               "~ Quillon .*\n"
                               "< info string Found "
                             + std::to_string(count_wdl_files(dir))
                             + " tablebases\n"
                               "...\n"
                               "< Checkers: \n"
                               "< Tablebases WDL:  Win (Success)\n"
                               "< Tablebases DTZ:    1 (Success)\n"
                               "...\n"
                               "< Checkers: \n"
                               "< Tablebases WDL: Draw (Success)\n"
                               "< Tablebases DTZ:    0 (Success)\n"
                               "...\n"
                               "< Fen: 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\n"
                               "~ Key: [0-9A-F]{16}\n"
                               "< Checkers: \n"
                               "...\n"
                               "< Fen: 8/8/3k4/8/2r5/8/4R3/4K3 w - - 0 1\n"
                               "~ Key: [0-9A-F]{16}\n"
                               "< Checkers: \n";
    const std::string failures = run_transcript(text);
    EXPECT_TRUE(failures.empty()) << failures;
}

// The path is the value's text as sent: a folder whose name has a double and
// a trailing blank is found. Folders are separated by ';' and, except on
// Windows (where ':' follows a drive letter), by ':' as well.
TEST(TablebaseProtocol, PathTextKeepsItsBlanksAndListsSplitAtEitherSeparator) {
    REQUIRE_SYZYGY_FILES(dir);
    const fs::path base = tb_test::make_temp_dir("spaces");
#ifdef _WIN32
    const fs::path folder = base / "two  sp"; // Windows drops trailing blanks of file names
    const std::string lists[] = {"missing;" + folder.generic_string()};
#else
    const fs::path folder = base / "two  sp ";
    const std::string lists[] = {"missing;" + folder.generic_string(), "missing:" + folder.generic_string(),
                                 folder.generic_string() + ":missing;other"};
#endif
    fs::create_directories(folder);
    fs::copy_file(fs::path(dir) / "KQvK.rtbw", folder / "KQvK.rtbw");

    // Forward slashes: a backslash starts an escape in a transcript.
    std::string text = "> setoption name SyzygyPath value " + folder.generic_string() + "\n";
    for (const std::string& list : lists)
        text += "> setoption name SyzygyPath value " + list + "\n";
    text += "~ Quillon .*\n";
    for (std::size_t i = 0; i <= std::size(lists); ++i)
        text += "< info string Found 1 tablebases\n";
    const std::string failures = run_transcript(text);
    EXPECT_TRUE(failures.empty()) << failures;
    tb_test::remove_tables(base);
}

// Changing Threads (to the same count or another) while the game position
// is in the tables: the display probes and the root ranking count on the
// current main thread, never on one the change replaced. An empty path then
// drops the tables.
TEST(TablebaseProtocol, ThreadChangesKeepTheGamePositionOnALiveThread) {
    REQUIRE_SYZYGY_FILES(dir);
    std::string text = "> setoption name SyzygyPath value " + dir
                       + "\n"
                         "> position fen Q7/8/8/8/8/8/8/k6K b - - 0 1\n";
    for (const char* threads : {"1", "2", "2", "1"})
        text += std::string("> setoption name Threads value ") + threads + "\n> d\n";
    text += "> setoption name SyzygyPath value\n"
            "> d\n"
            "> go depth 5\n"
            "~ Quillon .*\n"
            "< info string Found "
            + std::to_string(count_wdl_files(dir)) + " tablebases\n";
    for (int i = 0; i < 4; ++i)
        text += "...\n"
                "< Checkers: a8 \n"
                "< Tablebases WDL: Loss (Success)\n"
                "~ Tablebases DTZ: +-[0-9]+ \\(Success\\)\n";
    text += "...\n"
            "< Checkers: a8 \n"
            "< info string NNUE evaluation using nn-62ef826d1a6d.nnue enabled\n"
            "...\n"
            "~ bestmove \\S+( ponder \\S+)?\n"
            "stderr:\n";
    const std::string failures = run_transcript(text);
    EXPECT_TRUE(failures.empty()) << failures;
}

// The root in the tables: the search shows the tablebase score, counts the
// ranked root moves as hits and plays a move that keeps the win.
TEST_F(TablebaseSearch, WonRootShowsTheTablebaseScore) {
    REQUIRE_SYZYGY_FILES(dir);
    start(dir);
    const auto [info, best] = search(QueenWinsFen, "go depth 10");
    EXPECT_EQ(field(info, "depth"), 10) << info;
    EXPECT_NE(info.find(TablebaseWinText), std::string::npos) << info;
    EXPECT_EQ(info.find("bound"), std::string::npos) << info;
    EXPECT_GE(field(info, "tbhits"), QueenWinsLegalMoves) << info;
    EXPECT_EQ(wdl_after(QueenWinsFen, best), "Tablebases WDL: Loss (Success)") << best;
}

// A root with more pieces than SyzygyProbeLimit: the capture of the rook,
// into four pieces, is probed in the tree.
TEST_F(TablebaseSearch, ProbesInsideTheTreeAreCounted) {
    REQUIRE_SYZYGY_FILES(dir);
    engine.send("setoption name SyzygyProbeLimit value 4");
    start(dir);
    const auto [info, best] = search("8/8/3k4/8/2r5/8/2R1P3/4K3 w - - 0 1", "go depth 10");
    EXPECT_NE(info.find(TablebaseWinText), std::string::npos) << info;
    EXPECT_GT(field(info, "tbhits"), 0) << info;
    EXPECT_EQ(best.rfind("bestmove c2c4", 0), 0u) << best;
}

// Ranked by WDL alone a won root keeps probing in the tree: more hits than
// the root moves alone give.
TEST_F(TablebaseSearch, WdlOnlyRootKeepsProbingInTheTree) {
    REQUIRE_SYZYGY_FILES(dir);
    const fs::path wdlOnly = wdl_only_copy(dir, "protocol-wdl");
    start(wdlOnly.string());
    const auto [info, best] = search(QueenWinsFen, "go depth 10");
    EXPECT_NE(info.find(TablebaseWinText), std::string::npos) << info;
    EXPECT_GT(field(info, "tbhits"), QueenWinsLegalMoves) << info;
    engine.wait_for_exit(); // the engine's mappings must go before the files
    tb_test::remove_tables(wdlOnly);
}

// A new path given while the search probes the tables takes effect only once
// that search has ended, so the tables are never unmapped under it.
TEST_F(TablebaseSearch, NewPathWaitsForTheRunningSearch) {
    REQUIRE_SYZYGY_FILES(dir);
    const fs::path wdlOnly = wdl_only_copy(dir, "protocol-path");
    start(wdlOnly.string());
    engine.send("position fen " + std::string(QueenWinsFen));
    engine.send("go movetime 300");
    engine.send("setoption name SyzygyPath value " + dir);
    bool found;
    const auto lines = engine.read_until("info string Found", found);
    ASSERT_TRUE(found);
    EXPECT_TRUE(
        std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("bestmove", 0) == 0; }));
    engine.wait_for_exit(); // the engine's mappings must go before the files
    tb_test::remove_tables(wdlOnly);
}

// A win the fifty-move rule spoils shows as a small edge, or as a full
// tablebase win once the rule is switched off.
TEST_F(TablebaseSearch, CursedWinScoreFollowsTheFiftyMoveOption) {
    REQUIRE_SYZYGY_FILES(dir);
    const std::string cursedWin = tb_test::CursedWinFen;
    start(dir);
    const auto [ruled, best] = search(cursedWin, "go depth 6");
    const auto words = words_of(ruled);
    const auto score = std::find(words.begin(), words.end(), "score");
    ASSERT_TRUE(score != words.end() && score + 2 < words.end()) << ruled;
    EXPECT_EQ(*(score + 1), "cp") << ruled;
    EXPECT_GE(std::stoi(*(score + 2)), 1) << ruled;
    EXPECT_LE(std::stoi(*(score + 2)), 49) << ruled;

    engine.send("setoption name Syzygy50MoveRule value false");
    const auto [unruled, best2] = search(cursedWin, "go depth 6");
    EXPECT_NE(unruled.find(TablebaseWinText), std::string::npos) << unruled;
}
