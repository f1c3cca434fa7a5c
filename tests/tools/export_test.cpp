#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "nnue/network_file.h"
#include "test_records.h"
#include "trainer/model.h"
#include "trainer/network_export.h"

using namespace Training;

namespace {

// A full-size model as the trainer runs it (on the integer grid), whose
// factor rows and biases are not at their initial zeros, so the fold-in and
// every bias reach the file.
Model exported_model() {
    Model model{ModelShape{}};
    model.initialise(7);
    model.quantisedForward = true;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<float> small(-0.05f, 0.05f);
    for (std::size_t i = std::size_t(HalfKpFeatureCount) * model.shape.half; i < model.inputWeights.size(); ++i)
        model.inputWeights[i] = small(rng);
    const DenseLayout& l = model.layout;
    for (int j = 0; j < model.shape.hidden1; ++j)
        model.dense[l.bias1 + j] = small(rng);
    for (int j = 0; j < model.shape.hidden2; ++j)
        model.dense[l.bias2 + j] = 0.3f + small(rng);
    model.dense[l.outputBias] = 0.1f;
    model.sync_forward_dense();
    return model;
}

// Internal units per centipawn (a pawn is 208 internal units).
constexpr double UnitsPerCentipawn = 2.08;

} // namespace

// The engine's reader and integer forward pass on the exported file give
// what the float model gives, up to the rounding of the integer format.
TEST(NetworkExport, EngineForwardPassAgreesWithFloatModel) {
    const Model model = exported_model();
    std::stringstream file;
    ASSERT_TRUE(write_network(model, file));
    EXPECT_EQ(file.str().size(), Eval::NNUE::NetworkFileBaseSize + ArchitectureDescription.size());

    Eval::NNUE::Network net = Eval::NNUE::make_zeroed_network();
    ASSERT_TRUE(Eval::NNUE::read_network(file, net));
    file.clear();
    file.seekg(0);
    EXPECT_TRUE(Eval::NNUE::load_network(file));

    Activations act(model.shape);
    double worst = 0, total = 0;
    const auto records = make_test_records(200, 3);
    for (const TrainingRecord& r : records) {
        Sample sample;
        ASSERT_TRUE(make_sample(r, LossSettings{}, sample));
        const float floatValue = forward(model, sample, act);

        RecordBoard board;
        ASSERT_TRUE(unpack_board(r, board));
        const int engineValue = engine_network_value(net, board);
        const double difference = std::abs(engineValue - floatValue) / UnitsPerCentipawn;
        worst = std::max(worst, difference);
        total += difference;
    }
    const double mean = total / double(records.size());
    EXPECT_LT(mean, 1.5) << "mean difference in centipawns";
    EXPECT_LT(worst, 5.0) << "largest difference in centipawns";
    std::cout << "float against integer network: mean " << mean << " cp, worst " << worst << " cp\n";
}
