/*
 * Runs init() against real files in a scratch folder and checks which network ends up loaded and
 * what is reported about it. Each file holds an otherwise zero network with its own output bias,
 * so reading that bias back from LoadedNetwork tells which file was chosen. Options, the working
 * directory and the loaded network belong to the whole process; the fixture resets the first two,
 * while the network stays from one test to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "nnue/nnue.h"
#include "position/network_records.h"
#include "test_networks.h"
#include "uci/options.h"

using namespace Eval::NNUE;
namespace fs = std::filesystem;

namespace {

// Network files told apart by their output bias, in a scratch folder with a
// "work" and a "bin" directory.
class NetworkSelection : public testing::Test {
protected:
    void SetUp() override {
        Options.clear();
        init_options(Options);
        // The process id keeps test processes running at the same time out of each other's files.
        root = fs::temp_directory_path() / ("quillon_nnue_" + std::to_string(getpid()));
        fs::create_directories(root / "work");
        fs::create_directories(root / "bin");
        previousDirectory = fs::current_path();
        fs::current_path(root / "work");
    }
    // Leaves the scratch folder before deleting it, so the process does not stand in a removed
    // directory.
    void TearDown() override {
        fs::current_path(previousDirectory);
        fs::remove_all(root);
    }

    static void write_network(const fs::path& path, int outputBias) {
        TestNetworks::RawNetwork raw = TestNetworks::zero_network();
        raw.bias3 = outputBias;
        // The temporary stream closes at the end of this statement, so the file is complete when
        // the function returns.
        std::ofstream(path, std::ios::binary) << TestNetworks::network_file(raw);
    }
    std::string bin() const { return (root / "bin").string() + "/"; }
    static void set(const char* option, const std::string& value) { ASSERT_TRUE(Options[option].assign(value)); }
    // Reads through the layers pointer, so a network must have been loaded before.
    static int loaded_bias() { return LoadedNetwork.layers->output.bias; }

    fs::path root, previousDirectory;
};

} // namespace

TEST_F(NetworkSelection, WorkingDirectoryComesBeforeBinaryDirectory) {
    write_network(root / "bin" / "a.nnue", 1);
    write_network(root / "bin" / "b.nnue", 2);
    write_network(root / "work" / "b.nnue", 3);
    // The first name exists only in bin, the second in both folders, where work must win, and the
    // full path reaches the bin copy in spite of the one in work.
    const struct {
        std::string name;
        int bias;
    } cases[] = {{"a.nnue", 1}, {"b.nnue", 3}, {(root / "bin" / "b.nnue").string(), 2}};
    for (const auto& c : cases) {
        set("EvalFile", c.name);
        init(bin());
        EXPECT_TRUE(nnueEnabled);
        EXPECT_EQ(LoadedNetworkName, c.name);
        EXPECT_EQ(loaded_bias(), c.bias) << c.name;
        const NetworkStatus status = network_status();
        EXPECT_FALSE(status.fatal);
        EXPECT_EQ(status.lines, std::vector<std::string>{"info string NNUE evaluation using " + c.name + " enabled"});
    }
}

// Switching off keeps the loaded network; switching back on under the same
// name reads nothing (the file is gone by then).
TEST_F(NetworkSelection, SwitchingOffAndOnKeepsTheNetwork) {
    write_network(root / "work" / "c.nnue", 4);
    set("EvalFile", "c.nnue");
    init(bin());
    set("Use NNUE", "false");
    init(bin());
    EXPECT_FALSE(nnueEnabled);
    EXPECT_EQ(network_status().lines, std::vector<std::string>{"info string classical evaluation enabled"});
    fs::remove(root / "work" / "c.nnue");
    set("Use NNUE", "true");
    init(bin());
    EXPECT_TRUE(nnueEnabled);
    EXPECT_FALSE(network_status().fatal);
    EXPECT_EQ(loaded_bias(), 4);
}

TEST_F(NetworkSelection, MissingNetworkIsReportedAsFatal) {
    set("EvalFile", "missing.nnue");
    init(bin());
    const NetworkStatus status = network_status();
    EXPECT_TRUE(status.fatal);
    const std::vector<std::string> expected = {
        "info string ERROR: If the UCI option \"Use NNUE\" is set to true, network evaluation parameters "
        "compatible with the engine must be available.",
        "info string ERROR: The option is set to true, but the network file missing.nnue was not loaded "
        "successfully.",
        "info string ERROR: The UCI option EvalFile might need to specify the full path, including the directory "
        "name, to the network file.",
        "info string ERROR: The default net can be downloaded from: the Quillon source repository, folder nets/, "
        "file nn-62ef826d1a6d.nnue",
        "info string ERROR: The engine will be terminated now.",
    };
    EXPECT_EQ(status.lines, expected);
    // verify_network() is expected to end the process, so the check runs it in a child process and
    // looks for exit code 1.
    EXPECT_EXIT(verify_network(), testing::ExitedWithCode(1), "");
}

// The built-in network answers only to the default name; a build without
// one falls back to the disk like any other name.
TEST_F(NetworkSelection, DefaultNameUsesTheBuiltInNetwork) {
    write_network(root / "work" / "nn-62ef826d1a6d.nnue", 5);
    write_network(root / "work" / "other.nnue", 6);
    set("EvalFile", "other.nnue");
    // Loading another network first means that a bias of 5 afterwards cannot be left over from
    // this step, which gives 6.
    init(bin());
    set("EvalFile", DefaultNetworkName);
    init(bin());
    EXPECT_EQ(LoadedNetworkName, DefaultNetworkName);
    // What the built-in network holds is not known here, so the test can only rule out the file's
    // bias.
    if (EmbeddedNetwork.empty())
        EXPECT_EQ(loaded_bias(), 5);
    else
        EXPECT_NE(loaded_bias(), 5) << "the built-in network must win over the file";
}
