#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "support/engine_process.h"

// The manual page describes every option the engine lists, as a bold entry
// of its option list.
TEST(ManualPage, NamesEveryOptionOfTheListing) {
    std::ifstream in(std::string(QUILLON_SOURCE_DIR) + "/doc/quillon.6");
    ASSERT_TRUE(in) << "doc/quillon.6 is missing";
    const std::string page{std::istreambuf_iterator<char>(in), {}};

    EngineRequest request;
    request.input = "uci\nquit\n";
    const EngineRun run = run_engine(request);
    const std::regex option("^option name (.+?) type ");
    int options = 0;
    for (const std::string& line : replies(run)) {
        std::smatch m;
        if (!std::regex_search(line, m, option))
            continue;
        ++options;
        EXPECT_NE(page.find("\n.B " + m[1].str() + "\n"), std::string::npos) << m[1] << " is not in the manual page";
    }
    EXPECT_EQ(options, 23);
}
