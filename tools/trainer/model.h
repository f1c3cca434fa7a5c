// The float network being trained: HalfKP (plus shared piece-square factor
// features) to two halves of `half` values, side to move first, then
// 2 x half -> hidden1 -> hidden2 -> 1 with clipped ReLU (0..1) between. With
// several layer stacks, each position goes through the stack of its band of
// material (the engine's layer_stack_index), and the transformer is shared.
//
// Every float parameter maps onto the integer file format by a fixed
// factor (see quantise.h): one float unit of a transformed value is 127,
// hidden and output weights are scaled by 64, so the network's output in
// internal units is NetOutputScale times the float output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "nnue/architecture.h"
#include "trainer/sample.h"

namespace Training {

// Quantised units per float unit of a transformed value (its clipping
// bound), and per float unit of a layer weight (so that the activation
// shift turns a sum back into transformed units).
constexpr float TransformScale = Eval::NNUE::MaxActivation;
constexpr float WeightScale = 1 << Eval::NNUE::ActivationShift;
// Internal units per float unit of the output.
constexpr float NetOutputScale = TransformScale * WeightScale / Eval::NNUE::OutputDivisor;
static_assert(NetOutputScale == 508);

// Widest layer a trainer shape may have: far beyond any network worth
// training, and small enough that a damaged checkpoint header cannot ask for
// gigabytes.
constexpr int MaxLayerWidth = 4096;

struct ModelShape {
    int half = Eval::NNUE::HalfWidth;
    int hidden1 = Eval::NNUE::HiddenWidth;
    int hidden2 = Eval::NNUE::HiddenWidth;
    int stacks = 1; // 1 or Eval::NNUE::LayerStackCount

    bool operator==(const ModelShape&) const = default;
    // Every width a positive multiple of 8, as the vector loops need, and a
    // stack count the engine's files know.
    bool is_valid() const {
        for (const int width : {half, hidden1, hidden2})
            if (width <= 0 || width % 8 != 0)
                return false;
        return stacks == 1 || stacks == Eval::NNUE::LayerStackCount;
    }
    bool is_engine_shape() const {
        const ModelShape engine;
        return half == engine.half && hidden1 == engine.hidden1 && hidden2 == engine.hidden2 && is_valid();
    }
};

// Offsets of the dense parameter groups inside Model::dense: the input bias,
// then the groups of every layer stack in turn (the offsets below are those
// of stack 0; stack i lies stackSize further on per stack).
struct DenseLayout {
    std::size_t inputBias, weights1, bias1, weights2, bias2, outputWeights, outputBias, stackSize, size;
    explicit DenseLayout(const ModelShape& shape);
    std::size_t stack_offset(int stack) const { return std::size_t(stack) * stackSize; }
};

struct Model {
    explicit Model(const ModelShape& shape);

    ModelShape shape;
    DenseLayout layout;
    // InputRowCount rows of `half` values: the HalfKP rows, then the factor rows.
    std::vector<float> inputWeights;
    // Input bias, then for each layer stack weights1 [2 half][hidden1]
    // (input-major), bias1, weights2 [hidden1][hidden2], bias2, output
    // weights [hidden2], output bias.
    std::vector<float> dense;

    // The layer stack the sample's position goes through.
    int stack_of(const Sample& sample) const {
        return shape.stacks == 1 ? 0 : Eval::NNUE::layer_stack_index(sample.count[0] + 2);
    }

    // When set, the forward and backward passes use the parameters rounded
    // to the integer grid of the network file (first-layer rows after the
    // factor rows are added to them, as at export); the gradients still
    // update the float values (a straight-through estimate). So the network
    // trained is the one exported. sync_forward_dense must follow every
    // change of `dense`.
    bool quantisedForward = false;
    std::vector<float> forwardDense;
    void sync_forward_dense();
    const float* forward_dense() const { return quantisedForward ? forwardDense.data() : dense.data(); }

    float* input_row(int row) { return inputWeights.data() + std::size_t(row) * shape.half; }
    const float* input_row(int row) const { return inputWeights.data() + std::size_t(row) * shape.half; }

    void initialise(uint64_t seed);
    // Every layer stack made a copy of stack 0: a network of one stack
    // turned into a bucketed one with the same outputs, to train on from.
    void copy_first_stack();
    // Adds the factor rows into every king bucket's HalfKP rows and clears
    // them: the outputs stay the same, and the HalfKP rows alone describe
    // the network.
    void fold_factors();
};

// `from` with each half widened to `half` values (not fewer than it has):
// the new values start from small random input weights and a zero bias, and
// every layer stack gives them zero weight, so the outputs are those of
// `from` until training moves them.
Model widened(const Model& from, int half, uint64_t seed);

// Per-thread buffers of one forward pass, reused from sample to sample.
struct Activations {
    explicit Activations(const ModelShape& shape);
    std::vector<float> accumulator; // 2 half, before clipping; side to move first
    std::vector<float> input;       // clipped
    std::vector<float> sum1, out1;  // hidden layer 1 before and after clipping
    std::vector<float> sum2, out2;
    std::vector<float> gradient1, gradient2; // scratch of the backward pass
};

// The network's output for the sample's position in internal units.
float forward(const Model& model, const Sample& sample, Activations& act);

// With dLoss/dnet = `outputGradient`, adds the gradients of the dense
// parameters to `denseGradient` (DenseLayout order) and writes the gradient
// of each accumulator value (2 half, side to move first) to
// `accumulatorGradient`. The gradient of an input row is the sum of the
// accumulator gradients of the slots in which its feature is active.
// `activationPenalty` is the gradient of an L1 penalty on every transformed
// value the clipping lets through (0: none).
void backward(const Model& model, const Sample& sample, Activations& act, float outputGradient, float* denseGradient,
              float* accumulatorGradient, float activationPenalty = 0);

// Squared error between the predicted and the target expected score;
// `outputGradient` receives dLoss/dnet.
float sample_loss(float net, const Sample& sample, const LossSettings& settings, float& outputGradient);

} // namespace Training
