// The forward pass behind the first layer: clipped transform of both
// accumulator halves (side to move first), two hidden layers with clipped
// ReLU and the output layer.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "nnue/architecture.h"
#include "position/network_records.h"

namespace Eval::NNUE {

// Network value for the side to move from its half `us` and the other
// half `them` (HalfWidth values each, 32-byte aligned). Uses the AVX2
// kernels where the build has them, otherwise forward_pass_reference.
Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them);

// The same value with plain 32-bit dot products.
Value forward_pass_reference(const LayerStack& layers, const int16_t* us, const int16_t* them);

// forward_pass on a computed accumulator.
inline Value forward_pass(const LayerStack& layers, const Accumulator& acc, Color sideToMove) {
    return forward_pass(layers, acc.values[sideToMove], acc.values[~sideToMove]);
}

} // namespace Eval::NNUE
