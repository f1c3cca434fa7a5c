// The network check of the real binary: which evaluation a search and the
// `eval` report announce, and the fatal exit when the requested network did
// not load.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "search/interactive_engine.h"
#include "support/engine_process.h"
#include "test_networks.h"

namespace {

// Compares whole lines, so a line that merely starts with the text does not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One seeded test network file for all tests of this file.
class EngineNetwork : public testing::Test {
protected:
    static void SetUpTestSuite() {
        directory = new TempDirectory;
        networkPath = directory->path() + "/seeded.nnue";
        bucketedPath = directory->path() + "/bucketed.nnue";
        const auto raw = TestNetworks::random_network(5, TestNetworks::WeightStyle::Uniform);
        std::ofstream(networkPath, std::ios::binary) << TestNetworks::network_file(raw);
        std::vector<TestNetworks::RawLayerStack> stacks;
        for (int i = 0; i < Eval::NNUE::LayerStackCount; ++i)
            stacks.push_back(TestNetworks::random_layer_stack(40 + i, TestNetworks::WeightStyle::Uniform));
        std::ofstream(bucketedPath, std::ios::binary) << TestNetworks::bucketed_network_file(raw, stacks);
    }
    static void TearDownTestSuite() {
        delete directory;
        directory = nullptr;
    }

    static inline TempDirectory* directory = nullptr;
    static inline std::string networkPath, bucketedPath;
};

TEST_F(EngineNetwork, MissingNetworkEndsTheProcessAtTheNextSearch) {
    EngineRequest request;
    const std::string missing = directory->path() + "/missing.nnue";
    // Setting the option alone does not end the process; the check comes with the `go` command,
    // which names the path that failed.
    request.input = "setoption name EvalFile value " + missing + "\ngo depth 1\n";
    const EngineRun run = run_engine(request);

    EXPECT_EQ(run.exit_code, 1);
    const std::vector<std::string> expected = {
        "info string ERROR: If the UCI option \"Use NNUE\" is set to true, network evaluation parameters compatible "
        "with the engine must be available.",
        "info string ERROR: The option is set to true, but the network file " + missing
            + " was not loaded successfully.",
        "info string ERROR: The UCI option EvalFile might need to specify the full path, including the directory "
        "name, to the network file.",
        "info string ERROR: The default net can be downloaded from: the Quillon source repository, folder nets/, "
        "file nn-62ef826d1a6d.nnue",
        "info string ERROR: The engine will be terminated now.",
    };
    // Compares the complete output, so a bestmove or any other line besides the five errors would
    // fail the test.
    EXPECT_EQ(replies(run), expected);
}

// A perft count needs no evaluation and does not check the network.
TEST_F(EngineNetwork, PerftDoesNotCheckTheNetwork) {
    InteractiveEngine engine;
    engine.send("setoption name EvalFile value " + directory->path() + "/missing.nnue");
    engine.send("go perft 1");
    bool found;
    const auto lines = engine.read_until("Nodes searched", found);
    ASSERT_TRUE(found);
    EXPECT_EQ(lines.back(), "Nodes searched: 20");
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("info "); }));
    EXPECT_EQ(engine.wait_for_exit(), 0);
}

TEST_F(EngineNetwork, ClassicalEvaluationIsAnnounced) {
    InteractiveEngine engine;
    engine.send("setoption name Use NNUE value false");
    engine.send("go depth 1");
    bool found;
    const auto lines = engine.read_until("bestmove", found);
    // Stops here if no bestmove arrived, since the lines would then be incomplete and the next
    // check would mislead.
    ASSERT_TRUE(found);
    EXPECT_TRUE(contains(lines, "info string classical evaluation enabled"));
    EXPECT_EQ(engine.wait_for_exit(), 0);
}

TEST_F(EngineNetwork, SeededNetworksOfBothFormsSearch) {
    for (const std::string& path : {networkPath, bucketedPath}) {
        SCOPED_TRACE(path);
        InteractiveEngine engine;
        engine.send("setoption name EvalFile value " + path);
        engine.send("go depth 5");
        bool found;
        const auto lines = engine.read_until("bestmove", found);
        ASSERT_TRUE(found);
        EXPECT_TRUE(contains(lines, "info string NNUE evaluation using " + path + " enabled"));
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.starts_with("info depth 5 "); }));
        EXPECT_EQ(engine.wait_for_exit(), 0);
    }
}

// The report of the start position: the network line only while the network
// is in use, and the classical line 0.13 either way.
TEST_F(EngineNetwork, EvalReportOfTheStartPosition) {
    // Both settings go through the same checks, so the parts of the report that do not depend on
    // the network are held to the same text.
    for (const bool network : {false, true}) {
        EngineRequest request;
        request.input = network ? "setoption name EvalFile value " + networkPath + "\neval\n"
                                : "setoption name Use NNUE value false\neval\n";
        const EngineRun run = run_engine(request);
        EXPECT_EQ(run.exit_code, 0);
        const std::vector<std::string> lines = replies(run);
        // Guards the fixed indices 0 to 2 and the access to the last line but one further down.
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[0], network ? "info string NNUE evaluation using " + networkPath + " enabled"
                                    : "info string classical evaluation enabled");
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], "     Term    |    White    |    Black    |    Total   ");
        EXPECT_TRUE(contains(lines, "Classical evaluation: 0.13 (white side)"));
        // Matched by its prefix because the value depends on the seeded weights. The line must be
        // present exactly when the network is on.
        const auto nnueLine = std::find_if(
            lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("NNUE evaluation:      "); });
        EXPECT_EQ(nnueLine != lines.end(), network);
        // Without the network the final value is the classical one, so it can be given as a
        // literal; with it, only the label is checked below.
        if (!network) {
            EXPECT_TRUE(contains(lines, "Final evaluation:     0.13 (white side)"));
        }
        // The report's own last line break, then the one that ends the block.
        ASSERT_EQ(lines.back(), "");
        EXPECT_TRUE(lines[lines.size() - 2].starts_with("Final evaluation:     ")) << lines[lines.size() - 2];
    }
}

} // namespace
