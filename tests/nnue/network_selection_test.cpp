#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "nnue/nnue.h"
#include "position/position.h"
#include "test_networks.h"
#include "uci/search_output.h"

using namespace Eval::NNUE;
namespace fs = std::filesystem;

namespace {

// Network files told apart by their output bias, in a scratch folder with a
// "work" and a "bin" directory.
class NetworkSelection : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quillon_nnue_" + std::to_string(getpid()));
        fs::create_directories(root / "work");
        fs::create_directories(root / "bin");
        previousDirectory = fs::current_path();
        fs::current_path(root / "work");
    }
    void TearDown() override {
        fs::current_path(previousDirectory);
        fs::remove_all(root);
    }

    static void write_network(const fs::path& path, int outputBias) {
        TestNetworks::RawNetwork raw = TestNetworks::zero_network();
        raw.bias3 = outputBias;
        std::ofstream(path, std::ios::binary) << TestNetworks::network_file(raw);
    }
    std::string bin() const { return (root / "bin").string() + "/"; }
    // Loads what `choice` asks for, as the options' handlers do.
    void load() { init(choice, bin()); }
    std::vector<std::string> status_lines() const { return format_network_status(network_status(choice)); }
    static int loaded_bias() { return LoadedNetwork.stack(0).output.bias; }

    fs::path root, previousDirectory;
    NetworkChoice choice;
};

} // namespace

TEST_F(NetworkSelection, WorkingDirectoryComesBeforeBinaryDirectory) {
    write_network(root / "bin" / "a.nnue", 1);
    write_network(root / "bin" / "b.nnue", 2);
    write_network(root / "work" / "b.nnue", 3);
    const struct {
        std::string name;
        int bias;
    } cases[] = {{"a.nnue", 1}, {"b.nnue", 3}, {(root / "bin" / "b.nnue").string(), 2}};
    for (const auto& c : cases) {
        choice.file = c.name;
        load();
        EXPECT_TRUE(nnueEnabled);
        EXPECT_EQ(LoadedNetworkName, c.name);
        EXPECT_EQ(loaded_bias(), c.bias) << c.name;
        EXPECT_FALSE(network_status(choice).fatal());
        EXPECT_EQ(status_lines(), std::vector<std::string>{"info string NNUE evaluation using " + c.name + " enabled"});
    }
}

// Switching off keeps the loaded network; switching back on under the same
// name reads nothing (the file is gone by then).
TEST_F(NetworkSelection, SwitchingOffAndOnKeepsTheNetwork) {
    write_network(root / "work" / "c.nnue", 4);
    choice.file = "c.nnue";
    load();
    choice.use_network = false;
    load();
    EXPECT_FALSE(nnueEnabled);
    EXPECT_EQ(status_lines(), std::vector<std::string>{"info string classical evaluation enabled"});
    fs::remove(root / "work" / "c.nnue");
    choice.use_network = true;
    load();
    EXPECT_TRUE(nnueEnabled);
    EXPECT_FALSE(network_status(choice).fatal());
    EXPECT_EQ(loaded_bias(), 4);
}

TEST_F(NetworkSelection, MissingNetworkIsReportedAsFatal) {
    choice.file = "missing.nnue";
    load();
    EXPECT_TRUE(network_status(choice).fatal());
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
    EXPECT_EQ(status_lines(), expected);
}

// The built-in network answers only to the default name; a build without
// one falls back to the disk like any other name.
TEST_F(NetworkSelection, DefaultNameUsesTheBuiltInNetwork) {
    write_network(root / "work" / "nn-62ef826d1a6d.nnue", 5);
    write_network(root / "work" / "other.nnue", 6);
    choice.file = "other.nnue";
    load();
    choice.file = DefaultNetworkName;
    load();
    EXPECT_EQ(LoadedNetworkName, DefaultNetworkName);
    if (EmbeddedNetwork.empty())
        EXPECT_EQ(loaded_bias(), 5);
    else
        EXPECT_NE(loaded_bias(), 5) << "the built-in network must win over the file";
}
