// Console input of the Windows build, through the real binary: what a GUI
// sends with CR LF line ends reads as the same lines without the CR, and a
// Ctrl-Z byte is an ordinary byte rather than the end of the input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"

TEST(Console, CrLfLinesReadWithoutTheCarriageReturn) {
    EngineRequest request;
    request.input = "foo\r\nisready\r\nbar\r\r\n\x1a\r\nisready\r\n";
    const EngineRun run = run_engine(request);
    EXPECT_EQ(run.exit_code, 0);
    // Only the CR right before LF goes; a second one stays part of the line.
    const std::vector<std::string> expected = {"Unknown command: foo", "readyok", "Unknown command: bar\r",
                                               "Unknown command: \x1a", "readyok"};
    EXPECT_EQ(replies(run), expected);
}
