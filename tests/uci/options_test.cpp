#include <gtest/gtest.h>

#include <sstream>

#include "uci/options.h"

namespace {

int handler_calls = 0;
bool count_call(const UciOption&) {
    ++handler_calls;
    return true;
}
// Stands for a handler whose resource cannot be had for the value.
bool refuse_above_two(const UciOption& o) { return double(o) <= 2; }

OptionRegistry make_registry() {
    OptionRegistry r;
    init_options(r);
    return r;
}

} // namespace

TEST(Options, AssignmentValidatesByType) {
    OptionRegistry r = make_registry();
    const struct {
        const char* name;
        const char* value;
        bool accepted;
    } cases[] = {
        {"Hash", "0", false},
        {"Hash", "33554433", false},
        {"Hash", "1", true},
        {"Hash", "abc", false},
        {"Ponder", "TRUE", false},
        {"Ponder", "true", true},
        {"Analysis Contempt", "white", true},
        {"Analysis Contempt", "var", false},
        {"Analysis Contempt", "Sometimes", false},
        {"SyzygyPath", "", true},
        {"Debug Log File", "", true},
        {"EvalFile", "", false},
        {"MultiPV", "", false},
        {"Ponder", "", false},
        {"Analysis Contempt", "", false},
        {"MultiPV", "3", true},
        {"Hash", "nan", false},
        {"Hash", "inf", false},
        {"Contempt", "-100", true},
        {"Contempt", "-101", false},
        {"Contempt", "100.5", false},
        // A string keeps its blanks; the other kinds take their word without them.
        {"Ponder", " true ", true},
        {"Ponder", "tr ue", false},
        {"Analysis Contempt", "Black\t", true},
        {"Analysis Contempt", "white", true},
        {"MultiPV", " 3  ", true},
        {"SyzygyPath", " tb/two  sp ", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r[c.name].assign(c.value), c.accepted) << c.name << " = " << c.value;

    EXPECT_EQ(r["Analysis Contempt"].text(), "white");
    EXPECT_TRUE(r["Analysis Contempt"] == "White");
    EXPECT_EQ(double(r["MultiPV"]), 3);
    EXPECT_EQ(r["SyzygyPath"].text(), " tb/two  sp ");
    EXPECT_EQ(r["MultiPV"].text(), "3");
    EXPECT_EQ(r["EvalFile"].text(), "nn-62ef826d1a6d.nnue");
}

TEST(Options, NamesAreCaseInsensitive) {
    OptionRegistry r = make_registry();
    EXPECT_TRUE(r.contains("hash"));
    EXPECT_TRUE(r.contains("THREADS"));
    EXPECT_FALSE(r.contains("Nonexistent"));
    r["hash"].assign("64");
    EXPECT_EQ(double(r["Hash"]), 64);
    EXPECT_TRUE(case_insensitive_less("abc", "ABCD"));
    EXPECT_FALSE(case_insensitive_less("ABCD", "abc"));
}

TEST(Options, HandlersRunOnEveryAcceptedAssignment) {
    OptionRegistry r;
    r.add("Button", UciOption(count_call));
    r.add("Size", UciOption(4, 1, 8, count_call));
    handler_calls = 0;
    r["Button"].assign("");
    r["Size"].assign("4");
    r["Size"].assign("9");
    EXPECT_EQ(handler_calls, 2);
}

TEST(Options, ARefusingHandlerLeavesThePreviousValue) {
    OptionRegistry r;
    r.add("Size", UciOption(1, 1, 8, refuse_above_two));
    EXPECT_TRUE(r["Size"].assign("2"));
    EXPECT_FALSE(r["Size"].assign("5"));
    EXPECT_EQ(r["Size"].text(), "2");
    EXPECT_EQ(double(r["Size"]), 2);
}

TEST(Options, PrintsInCreationOrder) {
    std::ostringstream os;
    os << make_registry();
    const std::string text = os.str();
    EXPECT_EQ(text.find("\noption name Debug Log File type string default \n"), 0u);
    EXPECT_NE(
        text.find("\noption name Analysis Contempt type combo default Both var Off var White var Black var Both\n"),
        std::string::npos);
    EXPECT_NE(text.find("\noption name Hash type spin default 16 min 1 max 33554432\n"), std::string::npos);
    EXPECT_NE(text.find("\noption name Clear Hash type button\n"), std::string::npos);
    EXPECT_LT(text.find("Threads"), text.find("Hash"));
    EXPECT_EQ(text.substr(text.rfind('\n')), "\noption name EvalFile type string default nn-62ef826d1a6d.nnue");
}
