#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "test_records.h"
#include "trainer/network_export.h"
#include "trainer/trainer.h"
#include "trainer/training_run.h"

using namespace Training;

namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The validation losses of a loss log, epoch 1 first.
std::vector<double> validation_losses(const std::string& csv) {
    std::istringstream in(file_bytes(csv));
    std::string line;
    std::getline(in, line); // header
    std::vector<double> losses;
    while (std::getline(in, line)) {
        int epoch;
        unsigned long long positions;
        double train, validation;
        if (std::sscanf(line.c_str(), "%d,%llu,%lf,%lf", &epoch, &positions, &train, &validation) == 4)
            losses.push_back(validation);
    }
    return losses;
}

// A floating-point run on two threads over a file of `records` at `data`, a
// fifth of them held out for validation.
RunSettings small_run(const std::string& data, const std::vector<TrainingRecord>& records, const std::string& csv) {
    RecordWriter writer;
    std::string error;
    EXPECT_TRUE(writer.open(data, error)) << error;
    EXPECT_TRUE(writer.write(records.data(), records.size()));
    writer.close();
    RunSettings s;
    s.dataFiles = {data};
    s.validationFraction = 0.2;
    s.batchSize = 256;
    s.threads = 2;
    s.quantiseFromEpoch = 0;
    s.csv = csv;
    return s;
}

} // namespace

// An epoch trained in floating point is validated as the file will hold it,
// on the integer grid: the logged loss is the exported network's own.
TEST(TrainingRun, ValidationLossIsTheExportedNetworksLoss) {
    const std::string data = temporary_path("grid_data"), csv = temporary_path("grid_csv");
    const std::string network = temporary_path("grid.nnue");
    const auto records = make_test_records(3000, 43);
    RunSettings s = small_run(data, records, csv);
    s.epochs = 1;
    s.exportPath = network;
    ASSERT_EQ(run_training(s), 0);

    Model exported(s.shape);
    std::ifstream in(network, std::ios::binary);
    ASSERT_TRUE(import_network(in, exported));
    const std::span<const TrainingRecord> all(records);
    const std::size_t held = validation_count(records.size(), s);
    Trainer trainer(exported, all.first(records.size() - held), all.last(held), s.loss, s.threads, s.batchSize, s.seed);
    ASSERT_EQ(validation_losses(csv).size(), 1u);
    EXPECT_NEAR(validation_losses(csv)[0], trainer.validation_loss(), 2e-7);
    for (const std::string& path : {data, csv, network})
        std::filesystem::remove(path);
}

// A run whose validation loss rises after some epoch exports that epoch's
// network: the file equals the one of a run stopped there (training is
// deterministic for a given thread count).
TEST(TrainingRun, ExportsTheEpochWithTheLowestValidationLoss) {
    const std::string data = temporary_path("run_data"), csv = temporary_path("run_csv");
    const std::string longRun = temporary_path("run_long.nnue"), shortRun = temporary_path("run_short.nnue");
    RunSettings s = small_run(data, make_test_records(3000, 41), csv);
    s.epochs = 6;
    s.learningRate = 0.02f; // far too high: the validation loss soon climbs
    s.exportPath = longRun;
    ASSERT_EQ(run_training(s), 0);
    const std::vector<double> losses = validation_losses(csv);
    ASSERT_EQ(losses.size(), 6u);
    const int best = int(std::min_element(losses.begin(), losses.end()) - losses.begin()) + 1;
    ASSERT_LT(best, s.epochs) << "the rate no longer overshoots; the test needs a worse epoch after the best";

    s.epochs = best;
    s.exportPath = shortRun;
    ASSERT_EQ(run_training(s), 0);
    EXPECT_EQ(file_bytes(longRun), file_bytes(shortRun));
    for (const std::string& path : {data, csv, longRun, shortRun})
        std::filesystem::remove(path);
}

// A run trains the layer stacks it is given, else those of the network it
// starts from; a bucketed network cannot start a run of one stack.
TEST(TrainingRun, KeepsTheLayerStacksOfItsStartingNetwork) {
    const std::string data = temporary_path("stacks_data"), csv = temporary_path("stacks_csv");
    const std::string single = temporary_path("stacks_single.nnue"), bucketed = temporary_path("stacks_8.nnue");
    const std::string exported = temporary_path("stacks_out.nnue");
    for (const auto& [path, stacks] : {std::pair{single, 1}, std::pair{bucketed, 8}}) {
        Model model(ModelShape{.stacks = stacks});
        model.initialise(5);
        std::ofstream out(path, std::ios::binary);
        ASSERT_TRUE(write_network(model, out));
    }
    RunSettings s = small_run(data, make_test_records(500, 47), csv);
    s.epochs = 1;
    s.exportPath = exported;
    const struct {
        const std::string& init;
        int layerStacks; // given, 0: not given
        int expected;    // stacks of the exported network, 0: the run fails
    } cases[] = {{single, 0, 1}, {bucketed, 0, 8}, {single, 8, 8}, {bucketed, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.init + " with --layer-stacks " + std::to_string(c.layerStacks));
        std::filesystem::remove(exported);
        s.initialNetwork = c.init;
        s.layerStacks = c.layerStacks;
        ASSERT_EQ(run_training(s), c.expected == 0 ? 1 : 0);
        std::ifstream in(exported, std::ios::binary);
        EXPECT_EQ(network_layer_stacks(in), c.expected);
    }
    for (const std::string& path : {data, csv, single, bucketed, exported})
        std::filesystem::remove(path);
}
