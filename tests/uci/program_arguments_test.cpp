// Commands given as program arguments run once and the program exits, so a
// search there must end by itself: infinite, ponder or limitless searches
// are refused with one line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

// The test's table holds pointers into this string, which stay valid because it lives as long as
// the program and is never changed.
const std::string Refusal = "info string No search: from the program arguments a search needs a depth, nodes, "
                            "movetime, mate, perft or clock limit, and cannot be infinite or ponder";

// Splits at white space as a shell would without quotes: "go depth 3" becomes three arguments.
std::vector<std::string> words(const std::string& text) {
    std::istringstream is(text);
    std::vector<std::string> list;
    for (std::string w; is >> w;)
        list.push_back(w);
    return list;
}

} // namespace

TEST(ProgramArguments, ASearchMustEndByItself) {
    const struct {
        const char* args;
        // Only the start is compared, as the best move may vary. Perft 2 counts 20 replies to each
        // of 20 first moves, hence 400.
        const char* last_line_start;
    } cases[] = {
        {"go infinite", Refusal.c_str()},
        {"go ponder depth 3", Refusal.c_str()},
        {"go depth 3 infinite", Refusal.c_str()},
        {"go", Refusal.c_str()},
        {"go searchmoves e2e4", Refusal.c_str()},
        {"go depth 3", "bestmove "},
        {"go nodes 1000", "bestmove "},
        {"go movetime 50", "bestmove "},
        {"go wtime 1000 btime 1000", "bestmove "},
        {"go perft 2", "Nodes searched: 400"},
        {"bench 16 1 13 default infinite", "info string Benchmark limit type infinite refused"},
    };
    for (const auto& c : cases) {
        EngineRequest request;
        // No input is set, so a search that fails to end by itself shows up as a timeout.
        request.args = words(c.args);
        const EngineRun run = run_engine(request);
        EXPECT_FALSE(run.timed_out) << c.args;
        EXPECT_EQ(run.exit_code, 0) << c.args;
        const std::vector<std::string> lines = replies(run);
        std::string last;
        for (const std::string& line : lines)
            if (!line.empty())
                last = line;
        // With 0 as position, rfind matches at the start only. A run without output leaves last
        // empty and fails here.
        EXPECT_EQ(last.rfind(c.last_line_start, 0), 0u) << c.args << ": " << last;
    }
}
