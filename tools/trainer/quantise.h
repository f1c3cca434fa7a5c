// How float parameters map onto the integers of the network file, and the
// ranges training keeps them in so that the integer forward pass neither
// overflows nor saturates a weight.
#pragma once

#include <vector>

#include "trainer/model.h"

namespace Training {

// A transformed value is clipped at 1.0 (127). The first layer sums in
// wrapping 16-bit arithmetic: with at most 30 active features, each
// HalfKP row and its factor row within +-4 and the bias within +-2, no sum
// leaves the 16-bit range (127 x (2 + 30 x 8) < 32767).
constexpr float InputWeightLimit = 4.0f;
constexpr float InputBiasLimit = 2.0f;
static_assert(TransformScale * (InputBiasLimit + MaxActiveFeatures * 2 * InputWeightLimit) < 32767);

// Layer weights are 8-bit: 127 / 64.
constexpr float LayerWeightLimit = 127 / WeightScale;
// Layer biases are 32-bit; this bound is far inside it and far outside any
// useful value.
constexpr float LayerBiasLimit = 1000.0f;
static_assert(LayerBiasLimit * TransformScale * WeightScale < 2147483647.0f);

// Integer units per float unit of every dense parameter, in DenseLayout
// order: the input bias is a transformed value, layer weights are scaled by
// 64, layer biases by 127 x 64 (they add to sums of weight x activation).
std::vector<float> dense_scales(const ModelShape& shape);

// The clipping bound of every dense parameter, in DenseLayout order.
std::vector<float> dense_limits(const ModelShape& shape);

} // namespace Training
