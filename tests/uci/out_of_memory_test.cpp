// Options that ask for more memory or threads than the process may have are
// refused with a line; the engine keeps what it had and goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/engine_process.h"

// The sanitizers reserve terabytes of address space, which a limit on it
// forbids, and Windows has no such limit for a shell to set; under user-mode
// emulation the limit holds the emulator too, which needs memory of its own
// for every thread the engine starts. The hash table part is also covered by
// a transcript.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(_WIN32) \
    || defined(QUILLON_TESTS_UNDER_EMULATION)
#define QUILLON_NO_ADDRESS_LIMIT 1
#endif

TEST(OutOfMemory, ThreadsAndHashBeyondTheAddressSpaceLimitAreRefused) {
#ifdef QUILLON_NO_ADDRESS_LIMIT
    GTEST_SKIP() << "no address space limit can be set for this build";
#endif
    // About 1 GB: the engine needs a quarter of that; 512 threads with their
    // stacks and tables need several, and so does a 4 GiB table.
    EngineRequest request;
    request.binary = "/bin/sh";
    request.args = {"-c", std::string("ulimit -v 1000000 && exec ") + QUILLON_BINARY};
    request.input = "setoption name Threads value 512\n"
                    "setoption name Hash value 4096\n"
                    "isready\n"
                    "setoption name Threads value 2\n"
                    "go depth 6\n"
                    "isready\n";
    const EngineRun run = run_engine(request);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");

    const std::vector<std::string> lines = replies(run);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string Failed to start 512 search threads, keeping 1");
    EXPECT_EQ(lines[1], "info string Failed to allocate 4096MB for transposition table, keeping the previous size");
    EXPECT_EQ(lines[2], "readyok");
    // The search with the threads kept may end before or after the last
    // isready is answered: a busy machine can order them either way.
    const auto bestmove = [](const std::string& line) { return line.rfind("bestmove ", 0) == 0; };
    EXPECT_TRUE(std::any_of(lines.begin() + 3, lines.end(), bestmove)) << lines.back();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "readyok"), 2) << lines.back();
}

namespace {

EngineRun run_limited(int kilobytes, const std::string& input) {
    EngineRequest request;
    request.binary = "/bin/sh";
    request.args = {"-c", "ulimit -v " + std::to_string(kilobytes) + " && exec " + QUILLON_BINARY};
    request.input = input;
    return run_engine(request);
}

} // namespace

// At start-up, every step that cannot get its memory or its first thread ends
// the program with a line and exit code 1; none crashes. The limits run from
// below what the first search thread needs to above what everything needs.
TEST(OutOfMemory, StartUpEndsWithAMessageAtEveryLimit) {
#ifdef QUILLON_NO_ADDRESS_LIMIT
    GTEST_SKIP() << "no address space limit can be set for this build";
#endif
    bool started = false, threadRefused = false;
    for (int kilobytes = 32768; kilobytes <= 131072; kilobytes += 8192) {
        const EngineRun run = run_limited(kilobytes, "isready\n");
        ASSERT_FALSE(run.timed_out) << kilobytes;
        EXPECT_EQ(run.signal, 0) << kilobytes << " KB: " << run.err;
        if (run.exit_code == 0) {
            started = true;
            EXPECT_EQ(replies(run), std::vector<std::string>{"readyok"}) << kilobytes;
            continue;
        }
        EXPECT_EQ(run.exit_code, 1) << kilobytes;
        const std::vector<std::string> err = split_lines(run.err);
        ASSERT_EQ(err.size(), 1u) << kilobytes << " KB: " << run.err;
        EXPECT_EQ(err[0].rfind("Failed to ", 0), 0u) << err[0];
        threadRefused |= err[0] == "Failed to start 1 search thread.";
    }
    EXPECT_TRUE(started);
    EXPECT_TRUE(threadRefused);
}

// A table file that cannot be mapped (no address space left for it) is
// reported with its path and the reason, and dropped; the search goes on
// without it.
TEST(OutOfMemory, TableThatCannotBeMappedIsDropped) {
#ifdef QUILLON_NO_ADDRESS_LIMIT
    GTEST_SKIP() << "no address space limit can be set for this build";
#endif
    const std::string dir = std::string(QUILLON_SOURCE_DIR) + "/../shared/syzygy";
    if (!std::ifstream(dir + "/KQPvKQ.rtbw") || !std::ifstream(dir + "/KRPvKR.rtbw"))
        GTEST_SKIP() << "Syzygy files not found";
    const std::string input = "setoption name SyzygyPath value " + dir
                              + "\nposition fen 8/8/4k3/8/3KP3/8/1r6/4R3 w - - 0 1\nd\n"
                                "position fen 8/8/4k3/8/3KP3/8/1q6/4Q3 w - - 0 1\nd\ngo depth 8\nisready\n";
    bool dropped = false;
    for (int kilobytes = 100000; kilobytes <= 180000; kilobytes += 8000) {
        const EngineRun run = run_limited(kilobytes, input);
        ASSERT_FALSE(run.timed_out) << kilobytes;
        EXPECT_EQ(run.signal, 0) << kilobytes;
        if (run.err.rfind("Failed to ", 0) == 0)
            continue; // too little for the engine itself
        EXPECT_EQ(run.exit_code, 0) << kilobytes << " KB: " << run.err;
        // isready may be answered while the search runs.
        EXPECT_NE(run.out.find("\nreadyok\n"), std::string::npos) << kilobytes;
        EXPECT_NE(run.out.find("\nbestmove "), std::string::npos) << kilobytes;
        for (const std::string& line : split_lines(run.err)) {
            EXPECT_EQ(line.rfind("Cannot map tablebase file " + dir + "/K", 0), 0u) << line;
            EXPECT_NE(line.find(".rtb"), std::string::npos) << line;
            dropped = true;
        }
    }
    EXPECT_TRUE(dropped);
}
