#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "common/fen_board.h"
#include "nnue/evaluate.h"
#include "nnue/network_file.h"
#include "nnue/nnue.h"
#include "position/position.h"
#include "test_records.h"
#include "trainer/activity.h"
#include "trainer/model.h"
#include "trainer/network_export.h"
#include "trainer/record_filter.h"

using namespace Training;

namespace {

const ModelShape BucketedShape{.stacks = Eval::NNUE::LayerStackCount};

// A full-size model as the trainer runs it (on the integer grid), whose
// factor rows and biases are not at their initial zeros, so the fold-in and
// every bias reach the file; each layer stack has weights of its own.
Model exported_model(const ModelShape& shape = ModelShape{}) {
    Model model{shape};
    model.initialise(7);
    model.quantisedForward = true;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<float> small(-0.05f, 0.05f);
    for (std::size_t i = std::size_t(HalfKpFeatureCount) * model.shape.half; i < model.inputWeights.size(); ++i)
        model.inputWeights[i] = small(rng);
    const DenseLayout& l = model.layout;
    for (int stack = 0; stack < shape.stacks; ++stack) {
        float* const dense = model.dense.data() + l.stack_offset(stack);
        for (int j = 0; j < model.shape.hidden1; ++j)
            dense[l.bias1 + j] = small(rng);
        for (int j = 0; j < model.shape.hidden2; ++j)
            dense[l.bias2 + j] = 0.3f + small(rng);
        dense[l.outputBias] = 0.1f + 0.05f * float(stack);
    }
    model.sync_forward_dense();
    return model;
}

std::size_t file_size_of(const ModelShape& shape) {
    return shape.stacks == 1 ? Eval::NNUE::NetworkFileBaseSize + ArchitectureDescription.size()
                             : Eval::NNUE::BucketedNetworkFileBaseSize + BucketedArchitectureDescription.size();
}

// Internal units per centipawn (a pawn is 208 internal units).
constexpr double UnitsPerCentipawn = 2.08;

// The engine reads the model's file, and its integer values follow the float ones.
void expect_engine_agrees_with_float_model(const Model& model) {
    std::stringstream file;
    ASSERT_TRUE(write_network(model, file));
    EXPECT_EQ(file.str().size(), file_size_of(model.shape));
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

} // namespace

// The engine's reader and integer forward pass on the exported file give
// what the float model gives, up to the rounding of the integer format, with
// one layer stack and with one for each band of material.
TEST(NetworkExport, EngineForwardPassAgreesWithFloatModel) {
    for (const ModelShape& shape : {ModelShape{}, BucketedShape}) {
        SCOPED_TRACE(shape.stacks);
        expect_engine_agrees_with_float_model(exported_model(shape));
    }
}

// A network file read back into a model is written out again byte for byte,
// so training can go on from any network the engine loads.
TEST(NetworkExport, ImportedNetworkWritesTheSameFile) {
    for (const ModelShape& shape : {ModelShape{}, BucketedShape}) {
        SCOPED_TRACE(shape.stacks);
        std::stringstream first, second;
        ASSERT_TRUE(write_network(exported_model(shape), first));
        Model model{shape};
        model.initialise(99);
        ASSERT_TRUE(import_network(first, model));
        ASSERT_TRUE(write_network(model, second));
        EXPECT_TRUE(first.str() == second.str());

        std::stringstream truncated(first.str().substr(0, first.str().size() - 1));
        EXPECT_FALSE(import_network(truncated, model));
        std::stringstream longer(first.str() + "x");
        EXPECT_FALSE(import_network(longer, model));
    }
}

// A network of one stack starts a bucketed model with every stack its copy:
// the engine values the bucketed file's positions exactly as the original.
// A bucketed file does not fit a model of one stack.
TEST(NetworkExport, SingleStackNetworkStartsEveryStackOfABucketedModel) {
    std::stringstream single, bucketed;
    ASSERT_TRUE(write_network(exported_model(), single));
    Model model{BucketedShape};
    model.initialise(99);
    ASSERT_TRUE(import_network(single, model));
    ASSERT_TRUE(write_network(model, bucketed));
    EXPECT_EQ(bucketed.str().size(), file_size_of(BucketedShape));

    single.clear();
    single.seekg(0);
    Eval::NNUE::Network original = Eval::NNUE::make_zeroed_network(), copied = Eval::NNUE::make_zeroed_network();
    ASSERT_TRUE(Eval::NNUE::read_network(single, original));
    ASSERT_TRUE(Eval::NNUE::read_network(bucketed, copied));
    EXPECT_EQ(copied.layerStackCount, Eval::NNUE::LayerStackCount);
    for (const TrainingRecord& r : make_test_records(60, 5)) {
        RecordBoard board;
        ASSERT_TRUE(unpack_board(r, board));
        EXPECT_EQ(engine_network_value(copied, board), engine_network_value(original, board));
    }

    bucketed.clear();
    bucketed.seekg(0);
    Model singleModel{ModelShape{}};
    EXPECT_FALSE(import_network(bucketed, singleModel));
}

// The trainer fits the network through the evaluation's own reading of it:
// output scaled with the material, plus the tempo, damped by the fifty-move
// count. Its value of a record is the engine's evaluation of the position,
// up to the rounding of the engine's integer steps.
TEST(NetworkExport, TrainerReadsTheNetworkInTheEvaluationsUnits) {
    if (Eval::NNUE::EmbeddedNetwork.empty())
        GTEST_SKIP() << "this build has no built-in network";
    Eval::NNUE::MemoryBuffer buffer(Eval::NNUE::EmbeddedNetwork.data(), Eval::NNUE::EmbeddedNetwork.size());
    std::istream in(&buffer);
    ASSERT_TRUE(Eval::NNUE::load_network(in));
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 3 9",
        "8/5pk1/6p1/8/3R4/6P1/5PK1/1r6 b - - 20 50",
        "4k3/8/8/3q4/8/8/2N5/4K2B w - - 61 90",
        "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 b - - 99 70",
    };
    for (const char* fen : fens) {
        PositionState state;
        Position pos;
        pos.set_from_fen(fen, false, state, nullptr);
        const int engine = Eval::adjusted_network_value(pos) * (100 - pos.halfmove_clock()) / 100;

        FenBoard board;
        TrainingRecord record;
        RecordBoard unpacked;
        ASSERT_TRUE(parse_fen_board(fen, board) && pack_board(board.mailbox, board.sideToMove, record));
        record.halfmoveClock = uint8_t(pos.halfmove_clock());
        ASSERT_TRUE(unpack_board(record, unpacked));
        Sample sample;
        ASSERT_TRUE(make_sample(record, LossSettings{}, sample));
        const float trainer =
            float(engine_network_value(Eval::NNUE::LoadedNetwork, unpacked)) * sample.valueScale + sample.valueOffset;
        EXPECT_NEAR(trainer, engine, 2.0) << fen;
    }
}

// Records keep their place when their score is within the gap of what the
// network makes of the position, and leave when it is not.
TEST(NetworkExport, GapFilterDropsScoresFarFromTheEvaluation) {
    if (Eval::NNUE::EmbeddedNetwork.empty())
        GTEST_SKIP() << "this build has no built-in network";
    Eval::NNUE::MemoryBuffer buffer(Eval::NNUE::EmbeddedNetwork.data(), Eval::NNUE::EmbeddedNetwork.size());
    std::istream in(&buffer);
    Eval::NNUE::Network net = Eval::NNUE::make_zeroed_network();
    ASSERT_TRUE(Eval::NNUE::read_network(in, net));
    std::vector<TrainingRecord> records = make_test_records(60, 3);
    // Every third record scores its own evaluation, the others are 150 cp
    // above or below it.
    for (std::size_t i = 0; i < records.size(); ++i) {
        RecordBoard board;
        Sample sample;
        ASSERT_TRUE(unpack_board(records[i], board) && make_sample(records[i], LossSettings{}, sample));
        const int offset = int(i % 3 == 0 ? 0 : i % 3 == 1 ? 150 : -150);
        records[i].score = int16_t(std::lround((engine_evaluation_cp(net, board, sample) + offset) * Centipawn));
    }
    std::vector<TrainingRecord> kept = records;
    drop_far_from_evaluation(kept, net, 100, LossSettings{}, 3);
    ASSERT_EQ(kept.size(), 20u);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(std::memcmp(&kept[i], &records[3 * i], sizeof(TrainingRecord)), 0) << "record " << i;
    std::vector<TrainingRecord> all = records;
    drop_far_from_evaluation(all, net, 200, LossSettings{}, 2);
    EXPECT_EQ(all.size(), records.size());
}

// A transformer whose values come from its biases alone: four positive
// biases, each in a group of its own, and a negative one (clipped to zero)
// give four live values and four live groups in each perspective, whatever
// the position; ordered by how often they are live, the four share a group.
TEST(NetworkExport, ActivityCountsLiveValuesAndGroupsOfFour) {
    Eval::NNUE::Network net = Eval::NNUE::make_zeroed_network();
    for (const int k : {0, 4, 8, 12})
        net.transformer->biases[k] = int16_t(k + 1);
    net.transformer->biases[21] = -5;
    const std::vector<TrainingRecord> records = make_test_records(30, 4);
    const TransformActivity all = measure_activity(net, records, 1000);
    constexpr double Groups = Eval::NNUE::TransformedWidth / 4;
    EXPECT_EQ(all.positions, records.size());
    EXPECT_DOUBLE_EQ(all.nonZeroValues, 8.0 / Eval::NNUE::TransformedWidth);
    EXPECT_DOUBLE_EQ(all.nonZeroGroups, 8.0 / Groups);
    EXPECT_DOUBLE_EQ(all.nonZeroGroupsReordered, 2.0 / Groups);
    EXPECT_EQ(measure_activity(net, records, 7).positions, 7u);
}
