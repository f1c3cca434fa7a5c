#include <gtest/gtest.h>

#include <sstream>

#include "core/option_registry.h"
#include "uci/engine.h"

namespace {

// Shared by the options that use count_call; a test sets it to zero after adding its options, so
// that only assignments count.
int handler_calls = 0;
bool count_call(const UciOption&) {
    ++handler_calls;
    return true;
}
// Stands for a handler whose resource cannot be had for the value.
bool refuse_above_two(const UciOption& o) { return double(o) <= 2; }

} // namespace

TEST(Options, AssignmentValidatesByType) {
    Engine engine;
    OptionRegistry& r = engine.options;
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

// Every option keeps its typed setting: an accepted value changes it, a
// refused one leaves it, and the registry's defaults are the settings'.
TEST(Options, HandlersKeepTheTypedSettings) {
    Engine engine;
    OptionRegistry& r = engine.options;
    const EngineSettings& s = engine.settings;
    const SearchSettings defaults;
    EXPECT_EQ(s.search.contempt, 24);
    EXPECT_EQ(double(r["Contempt"]), defaults.contempt);
    EXPECT_EQ(double(r["MultiPV"]), defaults.multi_pv);
    EXPECT_EQ(r["EvalFile"].text(), defaults.network.file);

    const struct {
        const char* name;
        const char* value;
    } changes[] = {
        {"Contempt", "-7"},
        {"Analysis Contempt", "black"},
        {"Ponder", "true"},
        {"MultiPV", "3"},
        {"Skill Level", "5"},
        {"Move Overhead", "40"},
        {"Slow Mover", "80"},
        {"nodestime", "600"},
        {"UCI_Chess960", "true"},
        {"UCI_AnalyseMode", "true"},
        {"UCI_LimitStrength", "true"},
        {"UCI_Elo", "2000"},
        {"UCI_ShowWDL", "true"},
        {"SyzygyProbeDepth", "9"},
        {"Syzygy50MoveRule", "false"},
        {"SyzygyProbeLimit", "5"},
        {"Hash", "2"},
        {"Contempt", "101"},
    };
    for (const auto& c : changes)
        r[c.name].assign(c.value);
    EXPECT_EQ(s.search.contempt, -7);
    EXPECT_EQ(s.search.analysis_contempt, AnalysisContempt::Black);
    EXPECT_TRUE(s.search.time.ponder);
    EXPECT_EQ(s.search.multi_pv, 3);
    EXPECT_EQ(s.search.skill_level, 5);
    EXPECT_EQ(s.search.time.move_overhead, 40);
    EXPECT_EQ(s.search.time.slow_mover, 80);
    EXPECT_EQ(s.search.time.nodes_per_ms, 600);
    EXPECT_TRUE(s.chess960);
    EXPECT_TRUE(s.search.analyse_mode);
    EXPECT_TRUE(s.search.limit_strength);
    EXPECT_EQ(s.search.elo, 2000);
    EXPECT_TRUE(s.show_wdl);
    EXPECT_EQ(s.search.tablebases.probe_depth, 9);
    EXPECT_FALSE(s.search.tablebases.rule50);
    EXPECT_EQ(s.search.tablebases.probe_limit, 5);
    EXPECT_EQ(s.hash_mb, 2u);
    EXPECT_EQ(engine.tt.cluster_count(), 2u * 32768);
    // An empty network name is refused and changes nothing.
    EXPECT_FALSE(r["EvalFile"].assign(""));
    EXPECT_EQ(s.search.network.file, defaults.network.file);
}

TEST(Options, NamesAreCaseInsensitive) {
    Engine engine;
    OptionRegistry& r = engine.options;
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
    // The button and the 4 count, although 4 is already the value; 9 is above the maximum of 8 and
    // never reaches the handler.
    EXPECT_EQ(handler_calls, 2);
}

TEST(Options, ARefusingHandlerLeavesThePreviousValue) {
    OptionRegistry r;
    r.add("Size", UciOption(1, 1, 8, refuse_above_two));
    EXPECT_TRUE(r["Size"].assign("2"));
    // The handler judges the option by its value, so it must already see the 5 when it runs; after
    // its refusal the 2 has to be put back.
    EXPECT_FALSE(r["Size"].assign("5"));
    EXPECT_EQ(r["Size"].text(), "2");
    EXPECT_EQ(double(r["Size"]), 2);
}

TEST(Options, PrintsInCreationOrder) {
    std::ostringstream os;
    os << Engine().options;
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
