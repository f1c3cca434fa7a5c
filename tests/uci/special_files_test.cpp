// Names of things other than regular files where a file is expected: a FIFO,
// the console's own input. Opening them would block the command loop or feed
// it its own output, so each is refused with a line and the engine answers on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

TEST(SpecialFiles, PipesAndTheConsoleAreRefusedAsFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "no FIFOs or /dev/stdin on Windows";
#else
    TempDirectory dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    EngineRequest request;
    request.timeout = std::chrono::milliseconds(10000);
    request.input = "setoption name EvalFile value " + fifo
                    + "\nisready\n"
                      "setoption name EvalFile value /dev/stdin\nisready\n"
                      "setoption name Debug Log File value "
                    + fifo
                    + "\nisready\n"
                      "setoption name Debug Log File value /proc/self/fd/0\nisready\n"
                      "bench 16 1 1 "
                    + fifo
                    + "\nisready\n"
                      "go depth 1\n";
    const EngineRun run = run_engine(request);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0);

    const std::vector<std::string> expected = {
        "info string EvalFile " + fifo + " refused: " + fifo + " is not a regular file",
        "readyok",
        "info string EvalFile /dev/stdin refused: /dev/stdin is not a regular file",
        "readyok",
        "info string Debug Log File " + fifo + " refused: not a regular file or a terminal",
        "readyok",
        "info string Debug Log File /proc/self/fd/0 refused: not a regular file or a terminal",
        "readyok",
        "info string Benchmark position file " + fifo + " refused: not a regular file",
        "readyok",
        // The network loaded before is still the one in use.
        "info string NNUE evaluation using nn-62ef826d1a6d.nnue enabled",
    };
    std::vector<std::string> lines = replies(run);
    ASSERT_GE(lines.size(), expected.size()) << run.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())), expected) << run.out;
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << run.out;
#endif
}
