#include "trainer/model.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "trainer/kernels.h"
#include "trainer/quantise.h"

namespace Training {

DenseLayout::DenseLayout(const ModelShape& s) {
    std::size_t at = 0;
    auto take = [&](std::size_t n) {
        const std::size_t offset = at;
        at += n;
        return offset;
    };
    inputBias = take(s.half);
    const std::size_t stackStart = at;
    weights1 = take(std::size_t(2) * s.half * s.hidden1);
    bias1 = take(s.hidden1);
    weights2 = take(std::size_t(s.hidden1) * s.hidden2);
    bias2 = take(s.hidden2);
    outputWeights = take(s.hidden2);
    outputBias = take(1);
    stackSize = at - stackStart;
    size = stackStart + std::size_t(s.stacks) * stackSize;
}

// dense takes its size from layout, so the class must declare layout ahead of dense.
Model::Model(const ModelShape& s)
    : shape(s), layout(s), inputWeights(std::size_t(InputRowCount) * s.half), dense(layout.size) {}

void Model::initialise(uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto fill_uniform = [&](float* p, std::size_t n, float bound) {
        std::uniform_real_distribution<float> dist(-bound, bound);
        for (std::size_t i = 0; i < n; ++i)
            p[i] = dist(rng);
    };
    std::fill(inputWeights.begin(), inputWeights.end(), 0.0f);
    std::fill(dense.begin(), dense.end(), 0.0f);
    // About 26 active features per half: transformed values start spread
    // over the clipping range. Factor rows start at zero, so folding them
    // in is exact from the first step.
    fill_uniform(inputWeights.data(), std::size_t(HalfKpFeatureCount) * shape.half, 0.1f);
    std::fill_n(dense.data() + layout.inputBias, shape.half, 0.1f);
    for (int stack = 0; stack < shape.stacks; ++stack) {
        float* const stackDense = dense.data() + layout.stack_offset(stack);
        fill_uniform(stackDense + layout.weights1, std::size_t(2) * shape.half * shape.hidden1,
                     std::sqrt(3.0f / float(2 * shape.half)));
        fill_uniform(stackDense + layout.weights2, std::size_t(shape.hidden1) * shape.hidden2,
                     std::sqrt(3.0f / float(shape.hidden1)));
        fill_uniform(stackDense + layout.outputWeights, shape.hidden2, std::sqrt(3.0f / float(shape.hidden2)));
    }
}

void Model::copy_first_stack() {
    const auto first = dense.begin() + std::ptrdiff_t(layout.weights1);
    for (int stack = 1; stack < shape.stacks; ++stack)
        std::copy_n(first, layout.stackSize, first + std::ptrdiff_t(layout.stack_offset(stack)));
    sync_forward_dense();
}

// Rounds each weight to its own grid of 1 / scale and leaves dense itself unrounded, so small
// updates can still add up there. With a scale of 64, 0.3 becomes 19 / 64 = 0.296875.
void Model::sync_forward_dense() {
    if (!quantisedForward)
        return;
    const std::vector<float> scales = dense_scales(shape);
    forwardDense.resize(dense.size());
    for (std::size_t i = 0; i < dense.size(); ++i)
        forwardDense[i] = std::round(dense[i] * scales[i]) / scales[i];
}

// Moves the shared factor rows into the feature rows they serve. forward uses the sum of both, so
// a weight of 0.3 with a factor of 0.2 turns into 0.5 and 0 and the output stays the same apart
// from float rounding. Offset 0 of each bucket is left alone.
void Model::fold_factors() {
    for (int bucket = 0; bucket < Eval::NNUE::FeatureCount; bucket += Eval::NNUE::KingBucketSize)
        for (int offset = 1; offset < Eval::NNUE::KingBucketSize; ++offset) {
            float* row = input_row(bucket + offset);
            const float* factor = input_row(factor_row(uint32_t(bucket + offset)));
            for (int k = 0; k < shape.half; ++k)
                row[k] += factor[k];
        }
    // Without this reset forward would add each factor a second time.
    std::fill(inputWeights.begin() + std::ptrdiff_t(HalfKpFeatureCount) * shape.half, inputWeights.end(), 0.0f);
}

Model widened(const Model& from, int half, uint64_t seed) {
    assert(half >= from.shape.half);
    ModelShape shape = from.shape;
    shape.half = half;
    Model to(shape);
    const int oldHalf = from.shape.half;
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> small(-0.01f, 0.01f);
    for (int row = 0; row < InputRowCount; ++row) {
        std::copy_n(from.input_row(row), oldHalf, to.input_row(row));
        // Factor rows stay zero in the new values, as they start in a new model.
        for (int k = oldHalf; k < half; ++k)
            to.input_row(row)[k] = row < HalfKpFeatureCount ? small(rng) : 0.0f;
    }
    std::copy_n(from.dense.begin() + std::ptrdiff_t(from.layout.inputBias), oldHalf,
                to.dense.begin() + std::ptrdiff_t(to.layout.inputBias));
    const std::size_t hidden1 = std::size_t(shape.hidden1);
    for (int stack = 0; stack < shape.stacks; ++stack) {
        const float* const source = from.dense.data() + from.layout.stack_offset(stack);
        float* const target = to.dense.data() + to.layout.stack_offset(stack);
        // weights1 is input-major: each half's old rows go to the start of its new rows.
        for (int perspective = 0; perspective < 2; ++perspective)
            std::copy_n(source + from.layout.weights1 + std::size_t(perspective) * oldHalf * hidden1, oldHalf * hidden1,
                        target + to.layout.weights1 + std::size_t(perspective) * half * hidden1);
        // The rest of the stack (bias1 to the output bias) keeps its size.
        const std::size_t rest = from.layout.weights1 + from.layout.stackSize - from.layout.bias1;
        std::copy_n(source + from.layout.bias1, rest, target + to.layout.bias1);
    }
    to.quantisedForward = from.quantisedForward;
    to.sync_forward_dense();
    return to;
}

// Scratch space for one sample at a time: forward overwrites it and backward reads it, so threads
// working at once each need their own.
Activations::Activations(const ModelShape& s)
    : accumulator(2 * s.half), input(2 * s.half), sum1(s.hidden1), out1(s.hidden1), sum2(s.hidden2), out2(s.hidden2),
      gradient1(s.hidden1), gradient2(s.hidden2) {}

namespace {

inline float clip(float x) { return std::clamp(x, 0.0f, 1.0f); }
// Strict bounds: a value at exactly 0 or 1 counts as clipped and passes no gradient.
inline bool passes_gradient(float x) { return x > 0.0f && x < 1.0f; }

// out[j] = bias[j] + sum_i in[i] w[i][j] with w input-major. Outputs is the
// layer width when it is known at compile time (the sums then stay in
// registers), else 0. Zero inputs (common after clipping) are multiplied
// anyway: a branch on them would be mispredicted half the time.
template <int Outputs>
void affine(const float* in, int inCount, const float* w, const float* bias, float* out, int outCount) {
    // With the width known only at run time, a zero input skips a whole row.
    if constexpr (Outputs == 0) {
        std::copy_n(bias, outCount, out);
        for (int i = 0; i < inCount; ++i)
            if (in[i] != 0.0f)
                axpy(out, in[i], w + std::size_t(i) * outCount, outCount);
    } else {
        float sum[Outputs];
        std::copy_n(bias, Outputs, sum);
        for (int i = 0; i < inCount; ++i)
            for (int j = 0; j < Outputs; ++j)
                sum[j] += in[i] * w[std::size_t(i) * Outputs + j];
        std::copy_n(sum, Outputs, out);
    }
}

// Gradients of an affine layer: weights and bias from the output gradient g,
// and the input gradient (only where the input's clipping passes it).
template <int Outputs>
void affine_backward(const float* in, const float* inBeforeClip, int inCount, const float* w, const float* g,
                     int outCount, float* gw, float* gbias, float* gin) {
    constexpr bool Fixed = Outputs != 0;
    const int n = Fixed ? Outputs : outCount;
    add(gbias, g, n);
    for (int i = 0; i < inCount; ++i) {
        // Weight and bias gradients are added to what earlier samples left, whereas gin is
        // overwritten on each call.
        axpy(gw + std::size_t(i) * n, in[i], g, n);
        const float d = dot(w + std::size_t(i) * n, g, n);
        gin[i] = passes_gradient(inBeforeClip[i]) ? d : 0.0f;
    }
}

// The engine's layer width gets the fixed-width code.
constexpr int EngineHiddenWidth = Eval::NNUE::HiddenWidth;

void affine_layer(const float* in, int inCount, const float* w, const float* bias, float* out, int outCount) {
    if (outCount == EngineHiddenWidth)
        affine<EngineHiddenWidth>(in, inCount, w, bias, out, outCount);
    else
        affine<0>(in, inCount, w, bias, out, outCount);
}

void affine_layer_backward(const float* in, const float* inBeforeClip, int inCount, const float* w, const float* g,
                           int outCount, float* gw, float* gbias, float* gin) {
    if (outCount == EngineHiddenWidth)
        affine_backward<EngineHiddenWidth>(in, inBeforeClip, inCount, w, g, outCount, gw, gbias, gin);
    else
        affine_backward<0>(in, inBeforeClip, inCount, w, g, outCount, gw, gbias, gin);
}

} // namespace

float forward(const Model& model, const Sample& sample, Activations& act) {
    const ModelShape& s = model.shape;
    const DenseLayout& l = model.layout;
    const float* const inputBias = model.forward_dense() + l.inputBias;
    const float* const dense = model.forward_dense() + l.stack_offset(model.stack_of(sample));
    for (int slot = 0; slot < 2; ++slot) {
        float* acc = act.accumulator.data() + slot * s.half;
        std::copy_n(inputBias, s.half, acc);
        for (int i = 0; i < sample.count[slot]; ++i) {
            // HalfKP rows are scattered over 40 MB; the factor rows stay cached.
            if (i + 2 < sample.count[slot])
                prefetch(model.input_row(int(sample.features[slot][i + 2])), s.half);
            const uint32_t f = sample.features[slot][i];
            const float* row = model.input_row(int(f));
            const float* factor = model.input_row(factor_row(f));
            if (model.quantisedForward)
                add_rows_rounded(acc, row, factor, s.half, TransformScale);
            else
                add_rows(acc, row, factor, s.half);
        }
    }
    for (int k = 0; k < 2 * s.half; ++k)
        act.input[k] = clip(act.accumulator[k]);

    affine_layer(act.input.data(), 2 * s.half, dense + l.weights1, dense + l.bias1, act.sum1.data(), s.hidden1);
    for (int j = 0; j < s.hidden1; ++j)
        act.out1[j] = clip(act.sum1[j]);
    affine_layer(act.out1.data(), s.hidden1, dense + l.weights2, dense + l.bias2, act.sum2.data(), s.hidden2);
    float out = dense[l.outputBias];
    for (int j = 0; j < s.hidden2; ++j) {
        act.out2[j] = clip(act.sum2[j]);
        out += act.out2[j] * dense[l.outputWeights + j];
    }
    return out * NetOutputScale;
}

void backward(const Model& model, const Sample& sample, Activations& act, float outputGradient, float* denseGradient,
              float* accumulatorGradient, float activationPenalty) {
    const ModelShape& s = model.shape;
    const DenseLayout& l = model.layout;
    float* const inputBiasGradient = denseGradient + l.inputBias;
    const std::size_t stack = l.stack_offset(model.stack_of(sample));
    const float* const dense = model.forward_dense() + stack;
    denseGradient += stack;
    const float g = outputGradient * NetOutputScale;

    denseGradient[l.outputBias] += g;
    for (int j = 0; j < s.hidden2; ++j) {
        denseGradient[l.outputWeights + j] += g * act.out2[j];
        act.gradient2[j] = passes_gradient(act.sum2[j]) ? g * dense[l.outputWeights + j] : 0.0f;
    }
    affine_layer_backward(act.out1.data(), act.sum1.data(), s.hidden1, dense + l.weights2, act.gradient2.data(),
                          s.hidden2, denseGradient + l.weights2, denseGradient + l.bias2, act.gradient1.data());
    affine_layer_backward(act.input.data(), act.accumulator.data(), 2 * s.half, dense + l.weights1,
                          act.gradient1.data(), s.hidden1, denseGradient + l.weights1, denseGradient + l.bias1,
                          accumulatorGradient);
    if (activationPenalty != 0)
        for (int k = 0; k < 2 * s.half; ++k)
            if (passes_gradient(act.accumulator[k]))
                accumulatorGradient[k] += activationPenalty;
    for (int k = 0; k < s.half; ++k)
        inputBiasGradient[k] += accumulatorGradient[k] + accumulatorGradient[s.half + k];
}

// Squared error between the sigmoid of the scaled value and the target, with outputGradient as its
// derivative with respect to net by the chain rule. For value 0 and target 1, p is 0.5, the loss
// is 0.25 and the gradient is -0.25 * valueScale / scoreScale, so a descent step raises the output
// when valueScale is positive.
float sample_loss(float net, const Sample& sample, const LossSettings& settings, float& outputGradient) {
    const float value = net * sample.valueScale + sample.valueOffset;
    const float p = sigmoid(value / settings.scoreScale);
    const float error = p - sample.target;
    outputGradient = 2 * error * p * (1 - p) * sample.valueScale / settings.scoreScale;
    return error * error;
}

} // namespace Training
