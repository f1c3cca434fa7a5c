#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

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

// The epoch with the lowest validation loss in a loss log.
int best_epoch_of(const std::string& csv) {
    std::istringstream in(file_bytes(csv));
    std::string line;
    std::getline(in, line); // header
    int best = 0;
    double lowest = 1e300;
    while (std::getline(in, line)) {
        int epoch;
        unsigned long long positions;
        double train, validation;
        if (std::sscanf(line.c_str(), "%d,%llu,%lf,%lf", &epoch, &positions, &train, &validation) == 4
            && validation < lowest)
            lowest = validation, best = epoch;
    }
    return best;
}

// The validation loss a loss log gives for `epoch`.
double validation_of(const std::string& csv, int epoch) {
    std::istringstream in(file_bytes(csv));
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        int e;
        unsigned long long positions;
        double train, validation;
        if (std::sscanf(line.c_str(), "%d,%llu,%lf,%lf", &e, &positions, &train, &validation) == 4 && e == epoch)
            return validation;
    }
    return -1;
}

} // namespace

// An epoch trained in floating point is validated as the file will hold it,
// on the integer grid: the logged loss is the exported network's own.
TEST(TrainingRun, ValidationLossIsTheExportedNetworksLoss) {
    const std::string data = temporary_path("grid_data"), csv = temporary_path("grid_csv");
    const std::string network = temporary_path("grid.nnue");
    const auto records = make_test_records(3000, 43);
    {
        RecordWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(data, error)) << error;
        ASSERT_TRUE(writer.write(records.data(), records.size()));
        writer.close();
    }
    RunSettings s;
    s.dataFiles = {data};
    s.validationFraction = 0.2;
    s.epochs = 1;
    s.batchSize = 256;
    s.threads = 2;
    s.quantiseFromEpoch = 0;
    s.csv = csv;
    s.exportPath = network;
    ASSERT_EQ(run_training(s), 0);

    Model exported(s.shape);
    std::ifstream in(network, std::ios::binary);
    ASSERT_TRUE(import_network(in, exported));
    const std::span<const TrainingRecord> all(records);
    Trainer trainer(exported, all.first(2400), all.last(600), s.loss, s.threads, s.batchSize, s.seed);
    EXPECT_NEAR(validation_of(csv, 1), trainer.validation_loss(), 2e-7);
    for (const std::string& path : {data, csv, network})
        std::filesystem::remove(path);
}

// A run whose validation loss rises after some epoch exports that epoch's
// network: the file equals the one of a run stopped there (training is
// deterministic for a given thread count).
TEST(TrainingRun, ExportsTheEpochWithTheLowestValidationLoss) {
    const std::string data = temporary_path("run_data"), csv = temporary_path("run_csv");
    const std::string longRun = temporary_path("run_long.nnue"), shortRun = temporary_path("run_short.nnue");
    {
        const auto records = make_test_records(3000, 41);
        RecordWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(data, error)) << error;
        ASSERT_TRUE(writer.write(records.data(), records.size()));
        writer.close();
    }
    RunSettings s;
    s.dataFiles = {data};
    s.validationFraction = 0.2;
    s.epochs = 6;
    s.batchSize = 256;
    s.threads = 2;
    s.learningRate = 0.02f;  // far too high: the validation loss soon climbs
    s.quantiseFromEpoch = 0; // the same float training in both runs
    s.csv = csv;
    s.exportPath = longRun;
    ASSERT_EQ(run_training(s), 0);
    const int best = best_epoch_of(csv);
    ASSERT_GE(best, 1);
    ASSERT_LT(best, s.epochs) << "the rate no longer overshoots; the test needs a worse epoch after the best";

    s.epochs = best;
    s.exportPath = shortRun;
    ASSERT_EQ(run_training(s), 0);
    EXPECT_EQ(file_bytes(longRun), file_bytes(shortRun));
    for (const std::string& path : {data, csv, longRun, shortRun})
        std::filesystem::remove(path);
}
