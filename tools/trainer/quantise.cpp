#include "trainer/quantise.h"

#include <algorithm>

namespace Training {

std::vector<float> dense_limits(const ModelShape& shape) {
    const DenseLayout l(shape);
    std::vector<float> limits(l.size, LayerBiasLimit);
    std::fill_n(limits.begin() + std::ptrdiff_t(l.inputBias), shape.half, InputBiasLimit);
    std::fill(limits.begin() + std::ptrdiff_t(l.weights1), limits.begin() + std::ptrdiff_t(l.bias1), LayerWeightLimit);
    std::fill(limits.begin() + std::ptrdiff_t(l.weights2), limits.begin() + std::ptrdiff_t(l.bias2), LayerWeightLimit);
    std::fill_n(limits.begin() + std::ptrdiff_t(l.outputWeights), shape.hidden2, LayerWeightLimit);
    return limits;
}

} // namespace Training
