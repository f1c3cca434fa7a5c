#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "common/fen_board.h"
#include "test_records.h"
#include "trainer/checkpoint.h"
#include "trainer/model.h"
#include "trainer/trainer.h"

using namespace Training;

namespace {

const ModelShape TinyShape{16, 8, 8};
const ModelShape TinyBucketedShape{16, 8, 8, Eval::NNUE::LayerStackCount};

// A tiny model with every parameter group away from zero, so no gradient
// vanishes by construction.
Model tiny_model(uint64_t seed, const ModelShape& shape = TinyShape) {
    Model model(shape);
    model.initialise(seed);
    std::mt19937_64 rng(seed + 1);
    std::uniform_real_distribution<float> small(-0.05f, 0.05f);
    for (std::size_t i = std::size_t(HalfKpFeatureCount) * TinyShape.half; i < model.inputWeights.size(); ++i)
        model.inputWeights[i] = small(rng);
    for (float& w : model.dense)
        w += small(rng);
    return model;
}

std::vector<Sample> samples_of(const std::vector<TrainingRecord>& records) {
    std::vector<Sample> samples(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_TRUE(make_sample(records[i], LossSettings{}, samples[i]));
    return samples;
}

// The loss with an L1 penalty of weight `penalty` on the clipped
// transformed values.
double total_loss(const Model& model, const std::vector<Sample>& samples, float penalty) {
    Activations act(model.shape);
    double sum = 0;
    for (const Sample& s : samples) {
        float unused;
        sum += sample_loss(forward(model, s, act), s, LossSettings{}, unused);
        for (const float value : act.input)
            sum += penalty * value;
    }
    return sum;
}

// Analytic gradients of the float model against central differences, for
// parameters of every group: a HalfKP row, a factor row, the input bias and
// each layer's weights and bias (of the layer stack of the probed position).
void expect_gradients_match_numerical_difference(float penalty, const ModelShape& shape = TinyShape) {
    Model model = tiny_model(21, shape);
    const auto samples = samples_of(make_test_records(12, 9));
    const DenseLayout& l = model.layout;
    const int half = TinyShape.half;

    std::vector<float> denseGradient(model.dense.size()), inputGradient(model.inputWeights.size());
    std::vector<float> accGradient(2 * half);
    Activations act(model.shape);
    for (const Sample& s : samples) {
        float g;
        sample_loss(forward(model, s, act), s, LossSettings{}, g);
        backward(model, s, act, g, denseGradient.data(), accGradient.data(), penalty);
        for (int slot = 0; slot < 2; ++slot)
            for (int i = 0; i < s.count[slot]; ++i)
                for (const int row : {int(s.features[slot][i]), factor_row(s.features[slot][i])})
                    for (int k = 0; k < half; ++k)
                        inputGradient[std::size_t(row) * half + k] += accGradient[slot * half + k];
    }

    // Probe units that pass a gradient in some sample, so no probe is zero
    // by clipping.
    auto passing = [](const std::vector<float>& values, int from, int to) {
        for (int i = from; i < to; ++i)
            if (values[i] > 0.0f && values[i] < 1.0f)
                return i;
        return -1;
    };
    const int hidden1 = TinyShape.hidden1, hidden2 = TinyShape.hidden2;
    int ownUnit = -1, otherUnit = -1, unit1 = -1, unit2 = -1;
    std::size_t probed = 0;
    for (; probed < samples.size(); ++probed) {
        forward(model, samples[probed], act);
        ownUnit = passing(act.accumulator, 0, half), otherUnit = passing(act.accumulator, half, 2 * half);
        unit1 = passing(act.sum1, 0, hidden1), unit2 = passing(act.sum2, 0, hidden2);
        if (ownUnit >= 0 && otherUnit >= 0 && unit1 >= 0 && unit2 >= 0)
            break;
    }
    ASSERT_LT(probed, samples.size());

    const uint32_t feature = samples[probed].features[0][0];
    const std::size_t stack = l.stack_offset(model.stack_of(samples[probed]));
    struct Probe {
        const char* name;
        float* parameter;
        float analytic;
    };
    auto dense_probe = [&](const char* name, std::size_t at) {
        return Probe{name, &model.dense[at], denseGradient[at]};
    };
    auto stack_probe = [&](const char* name, std::size_t at) { return dense_probe(name, stack + at); };
    auto row_probe = [&](const char* name, int row, int k) {
        const std::size_t at = std::size_t(row) * half + k;
        return Probe{name, &model.inputWeights[at], inputGradient[at]};
    };
    const Probe probes[] = {
        row_probe("HalfKP row", int(feature), ownUnit),
        row_probe("factor row", factor_row(feature), ownUnit),
        dense_probe("input bias", l.inputBias + std::size_t(otherUnit - half)),
        stack_probe("weights1 own half", l.weights1 + std::size_t(ownUnit * hidden1 + unit1)),
        stack_probe("weights1 other half", l.weights1 + std::size_t(otherUnit * hidden1 + unit1)),
        stack_probe("bias1", l.bias1 + std::size_t(unit1)),
        stack_probe("weights2", l.weights2 + std::size_t(unit1 * hidden2 + unit2)),
        stack_probe("bias2", l.bias2 + std::size_t(unit2)),
        stack_probe("output weight", l.outputWeights + std::size_t(unit2)),
        stack_probe("output bias", l.outputBias),
    };
    constexpr float Step = 3e-4f;
    for (const Probe& p : probes) {
        const float saved = *p.parameter;
        *p.parameter = saved + Step;
        const double up = total_loss(model, samples, penalty);
        *p.parameter = saved - Step;
        const double down = total_loss(model, samples, penalty);
        *p.parameter = saved;
        const double numerical = (up - down) / (2 * double(Step));
        EXPECT_NEAR(p.analytic, numerical, 1e-4 + 0.02 * std::abs(numerical)) << p.name;
        EXPECT_GT(std::abs(p.analytic), 1e-5) << p.name;
    }
}

} // namespace

TEST(TrainerModel, GradientMatchesNumericalDifference) { expect_gradients_match_numerical_difference(0); }

// The penalty's share reaches the transformer's rows and bias through the
// same accumulator gradient.
TEST(TrainerModel, ActivationPenaltyGradientMatchesNumericalDifference) {
    expect_gradients_match_numerical_difference(0.02f);
}

TEST(TrainerModel, BucketedGradientMatchesNumericalDifference) {
    expect_gradients_match_numerical_difference(0, TinyBucketedShape);
}

// A position goes through the stack of its band of material alone: with
// every stack a copy of the first the outputs are those of one stack, and a
// change to one stack moves exactly the positions of its band.
TEST(TrainerModel, EachPositionUsesTheStackOfItsMaterial) {
    const Model single = tiny_model(8);
    Model bucketed(TinyBucketedShape);
    bucketed.inputWeights = single.inputWeights;
    std::copy(single.dense.begin(), single.dense.end(), bucketed.dense.begin());
    bucketed.copy_first_stack();

    const auto samples = samples_of(make_test_records(80, 6));
    Activations act(single.shape);
    std::vector<float> before;
    for (const Sample& s : samples) {
        before.push_back(forward(single, s, act));
        EXPECT_EQ(forward(bucketed, s, act), before.back());
    }
    constexpr int Changed = 5;
    bucketed.dense[bucketed.layout.stack_offset(Changed) + bucketed.layout.outputBias] += 0.25f;
    int moved = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int pieces = samples[i].count[0] + 2;
        const bool inBand = pieces > 4 * Changed && pieces <= 4 * Changed + 4;
        EXPECT_EQ(forward(bucketed, samples[i], act) != before[i], inBand) << pieces << " pieces";
        moved += inBand;
    }
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, int(samples.size()));
}

// Folding the factor rows into the HalfKP rows changes no output.
TEST(TrainerModel, FactorFoldKeepsOutputs) {
    Model model = tiny_model(4);
    const auto samples = samples_of(make_test_records(20, 2));
    Activations act(model.shape);
    std::vector<float> before;
    for (const Sample& s : samples)
        before.push_back(forward(model, s, act));
    model.fold_factors();
    for (std::size_t i = HalfKpFeatureCount * std::size_t(TinyShape.half); i < model.inputWeights.size(); ++i)
        ASSERT_EQ(model.inputWeights[i], 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(forward(model, samples[i], act), before[i], 1e-3f + 1e-5f * std::abs(before[i]));
}

// A widened network plays as the one it came from in every layer stack,
// and its new values are live: their first-layer weights have gradients.
TEST(TrainerModel, WideningKeepsOutputs) {
    for (const ModelShape& shape : {TinyShape, TinyBucketedShape}) {
        const Model narrow = tiny_model(6, shape);
        const Model wide = widened(narrow, 24, 9);
        ASSERT_EQ(wide.shape.half, 24);
        const auto samples = samples_of(make_test_records(80, 8));
        Activations narrowAct(narrow.shape), wideAct(wide.shape);
        std::vector<float> denseGradient(wide.dense.size()), accGradient(2 * wide.shape.half);
        for (const Sample& s : samples) {
            const float out = forward(narrow, s, narrowAct);
            EXPECT_NEAR(forward(wide, s, wideAct), out, 1e-4f + 1e-6f * std::abs(out));
            backward(wide, s, wideAct, 1.0f, denseGradient.data(), accGradient.data());
        }
        // The weights from new value 16 of the side to move's half, in any stack.
        bool live = false;
        for (int stack = 0; stack < shape.stacks; ++stack) {
            const float* newRow = denseGradient.data() + wide.layout.stack_offset(stack) + wide.layout.weights1
                                  + 16 * std::size_t(wide.shape.hidden1);
            live |= std::any_of(newRow, newRow + wide.shape.hidden1, [](float g) { return g != 0.0f; });
        }
        EXPECT_TRUE(live);
    }
}

// Training lowers the loss, and a run stopped at a checkpoint and resumed
// ends with the same parameters as one run straight through.
TEST(TrainerModel, ResumedRunMatchesUninterruptedRun) {
    const auto records = make_test_records(600, 17);
    const std::span<const TrainingRecord> all(records);
    const auto training = all.first(500), validation = all.last(100);
    const LossSettings loss;
    auto fresh_model = [] {
        Model model(TinyShape);
        model.initialise(3);
        model.quantisedForward = true;
        return model;
    };

    // The loss is compared on the training positions: on a tiny model and 100
    // validation records the validation loss is too noisy to fall reliably in
    // every build (the portable build rounds differently). The learning is
    // checked off the integer grid, whose coarse steps can stall a model this
    // small. Every other pass sees the records mirrored: compare passes a few
    // apart.
    {
        Model learning = fresh_model();
        learning.quantisedForward = false;
        Trainer trainer(learning, training, validation, loss, 3, 64, 5);
        const double firstPassLoss = trainer.train(700, 1e-2f);
        trainer.train(2100, 1e-2f);
        EXPECT_LT(trainer.train(700, 1e-2f), firstPassLoss);
    }
    Model straight = fresh_model();
    {
        Trainer trainer(straight, training, validation, loss, 3, 64, 5);
        trainer.train(700, 1e-2f);
        trainer.train(700, 1e-2f);
    }

    const std::string path = temporary_path("checkpoint");
    std::string error;
    {
        Model first = fresh_model();
        Trainer trainer(first, training, validation, loss, 3, 64, 5);
        trainer.train(700, 1e-2f);
        ASSERT_TRUE(save_checkpoint(path, first, trainer.moments, {1, trainer.progress}, error)) << error;
    }
    Model resumed = fresh_model();
    resumed.initialise(99); // the checkpoint must replace every parameter
    Trainer trainer(resumed, training, validation, loss, 3, 64, 5);
    CheckpointInfo info;
    ASSERT_TRUE(load_checkpoint(path, resumed, trainer.moments, info, error)) << error;
    EXPECT_EQ(info.epoch, 1);
    trainer.resume(info.progress);
    trainer.train(700, 1e-2f);
    std::filesystem::remove(path);

    EXPECT_EQ(resumed.dense, straight.dense);
    EXPECT_EQ(resumed.inputWeights, straight.inputWeights);
}

// A checkpoint keeps the number of layer stacks and loads only into a model
// that has as many.
TEST(TrainerModel, CheckpointKeepsTheLayerStacks) {
    const Model bucketed = tiny_model(12, TinyBucketedShape);
    const std::string path = temporary_path("bucketed-checkpoint");
    std::string error;
    ASSERT_TRUE(save_checkpoint(path, bucketed, AdamMoments(bucketed), {}, error)) << error;
    ModelShape shape;
    ASSERT_TRUE(read_checkpoint_shape(path, shape, error)) << error;
    EXPECT_EQ(shape, TinyBucketedShape);

    Model single(TinyShape);
    AdamMoments singleMoments(single);
    CheckpointInfo info;
    EXPECT_FALSE(load_checkpoint(path, single, singleMoments, info, error));
    Model loaded(TinyBucketedShape);
    AdamMoments moments(loaded);
    ASSERT_TRUE(load_checkpoint(path, loaded, moments, info, error)) << error;
    EXPECT_EQ(loaded.dense, bucketed.dense);
    std::filesystem::remove(path);
}

// A mirrored sample is the sample of the position reflected by hand: the
// same features as a set, the same target and value transform.
TEST(TrainerSample, MirroredFilesMatchTheReflectedPosition) {
    const struct {
        const char* fen;
        const char* reflected;
    } cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - - 3 1",
         "r2k3r/1bpqpp1p/1pnp2nb/3NP3/3P2p1/p1Q2N2/PPPBBPPP/R2K3R b - - 3 1"},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "8/5p2/4p3/r5PK/k1p3R1/8/1P1P4/8 w - - 0 1"},
    };
    auto sample_of = [](const char* fen, bool mirror) {
        FenBoard board;
        EXPECT_TRUE(parse_fen_board(fen, board)) << fen;
        TrainingRecord r{};
        EXPECT_TRUE(pack_board(board.mailbox, board.sideToMove, r));
        r.score = 123;
        r.result = 1;
        r.halfmoveClock = uint8_t(board.halfmoveClock);
        Sample s;
        EXPECT_TRUE(make_sample(r, LossSettings{}, s, mirror)) << fen;
        for (int slot = 0; slot < 2; ++slot)
            std::sort(s.features[slot], s.features[slot] + s.count[slot]);
        return s;
    };
    for (const auto& c : cases) {
        const Sample mirrored = sample_of(c.fen, true), reflected = sample_of(c.reflected, false);
        const Sample plain = sample_of(c.fen, false);
        for (int slot = 0; slot < 2; ++slot) {
            ASSERT_EQ(mirrored.count[slot], reflected.count[slot]) << c.fen;
            EXPECT_TRUE(std::equal(mirrored.features[slot], mirrored.features[slot] + mirrored.count[slot],
                                   reflected.features[slot]))
                << c.fen;
            EXPECT_FALSE(std::equal(mirrored.features[slot], mirrored.features[slot] + mirrored.count[slot],
                                    plain.features[slot]))
                << c.fen;
        }
        EXPECT_EQ(mirrored.target, reflected.target);
        EXPECT_EQ(mirrored.valueScale, reflected.valueScale);
        EXPECT_EQ(mirrored.valueOffset, reflected.valueOffset);
    }
}
