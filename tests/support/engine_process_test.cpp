// The harness itself: a hung child must fail in time, and large input and
// output must flow both ways without the pipes blocking each other.
#include <gtest/gtest.h>

#include "support/engine_process.h"

#ifdef _WIN32
// No sleep or cat here: the engine itself hangs in a search far deeper than
// the time limit allows, and answers a flood of isready, each answer its own
// write: 160 KB each way, well past the 64 KB the pipes hold.
TEST(EngineProcess, HungProgramIsKilledAtTheTimeLimit) {
    EngineRequest request;
    // A search from the program arguments must have a limit (infinite is refused).
    request.args = {"go", "depth", "200"};
    request.timeout = std::chrono::milliseconds(500);
    const auto start = std::chrono::steady_clock::now();
    const EngineRun run = run_engine(request);
    EXPECT_TRUE(run.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(EngineProcess, LargeInputAndOutputDoNotDeadlock) {
    EngineRequest request;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        request.input += "isready\n";
        expected += "readyok\n";
    }
    request.timeout = std::chrono::seconds(60);
    const EngineRun run = run_engine(request);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), expected);
}
#else
TEST(EngineProcess, HungProgramIsKilledAtTheTimeLimit) {
    EngineRequest request;
    request.binary = "/bin/sleep";
    request.args = {"30"};
    request.timeout = std::chrono::milliseconds(200);
    const auto start = std::chrono::steady_clock::now();
    const EngineRun run = run_engine(request);
    EXPECT_TRUE(run.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(EngineProcess, LargeInputAndOutputDoNotDeadlock) {
    EngineRequest request;
    request.binary = "/bin/cat";
    for (int i = 0; i < 100000; ++i)
        request.input += "line " + std::to_string(i) + "\n";
    const EngineRun run = run_engine(request);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, request.input);
    EXPECT_EQ(split_lines(run.out).size(), 100000u);
}
#endif
