#include "trainer/quantise.h"

#include <algorithm>

namespace Training {

std::vector<float> dense_scales(const ModelShape& shape) {
    const DenseLayout l(shape);
    std::vector<float> scales(l.size, TransformScale * WeightScale);
    std::fill_n(scales.begin() + std::ptrdiff_t(l.inputBias), shape.half, TransformScale);
    for (int stack = 0; stack < shape.stacks; ++stack) {
        const auto at = scales.begin() + std::ptrdiff_t(l.stack_offset(stack));
        std::fill(at + std::ptrdiff_t(l.weights1), at + std::ptrdiff_t(l.bias1), WeightScale);
        std::fill(at + std::ptrdiff_t(l.weights2), at + std::ptrdiff_t(l.bias2), WeightScale);
        std::fill_n(at + std::ptrdiff_t(l.outputWeights), shape.hidden2, WeightScale);
    }
    return scales;
}

std::vector<float> dense_limits(const ModelShape& shape) {
    const DenseLayout l(shape);
    std::vector<float> limits(l.size, LayerBiasLimit);
    std::fill_n(limits.begin() + std::ptrdiff_t(l.inputBias), shape.half, InputBiasLimit);
    for (int stack = 0; stack < shape.stacks; ++stack) {
        const auto at = limits.begin() + std::ptrdiff_t(l.stack_offset(stack));
        std::fill(at + std::ptrdiff_t(l.weights1), at + std::ptrdiff_t(l.bias1), LayerWeightLimit);
        std::fill(at + std::ptrdiff_t(l.weights2), at + std::ptrdiff_t(l.bias2), LayerWeightLimit);
        std::fill_n(at + std::ptrdiff_t(l.outputWeights), shape.hidden2, LayerWeightLimit);
    }
    return limits;
}

} // namespace Training
