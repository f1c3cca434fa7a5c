#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/process_exit.h"

namespace {

void say_exit_handler_ran() { std::fputs("exit handler ran", stderr); }

} // namespace

// A fatal exit flushes what the console holds (and with it a debug log that
// copies it) and runs no exit handler or destructor, which could free tables
// that running search threads still use.
TEST(ProcessExit, FlushesTheConsoleAndRunsNoExitHandler) {
    // In the test's working directory: a death test may run in a fresh
    // process (always on Windows), which must find the same file.
    const std::filesystem::path file = "process_exit_test.txt";
    EXPECT_EXIT(
        {
            std::atexit(say_exit_handler_ran);
            static std::ofstream out(file);
            std::cout.rdbuf(out.rdbuf());
            std::cout << "bestmove e2e4";
            exit_at_once(3);
        },
        testing::ExitedWithCode(3), "^$");

    std::string written;
    {
        std::ifstream in(file);
        written.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(written, "bestmove e2e4");
    std::filesystem::remove(file);
}
