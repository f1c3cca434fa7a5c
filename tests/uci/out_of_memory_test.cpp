// Options that ask for more memory or threads than the process may have are
// refused with a line; the engine keeps what it had and goes on.
#include <gtest/gtest.h>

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
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << lines.back();
}
