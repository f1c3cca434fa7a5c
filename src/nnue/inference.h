// The forward pass behind the first layer: clipped transform of both
// accumulator halves (side to move first), two hidden layers with clipped
// ReLU and the output layer.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "nnue/architecture.h"
#include "nnue/instruction_sets.h"
#include "position/network_records.h"

namespace Eval::NNUE {

// Network value for the side to move from its half `us` and the other
// half `them` (HalfWidth values each, 32-byte aligned). Uses the widest
// vector kernels the build has, otherwise forward_pass_reference.
Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them);

// The same value with plain 32-bit dot products over the kernel layout and
// the fix lists.
Value forward_pass_reference(const LayerStack& layers, const int16_t* us, const int16_t* them);

// Each vector kernel on its own, for the builds that have it; all give the
// value of forward_pass_reference.
#if defined(QUILLON_HAS_AVX512_VNNI)
namespace Avx512Vnni {
Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them);
}
#endif
#if defined(QUILLON_HAS_VNNI)
namespace Avx2Vnni {
Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them);
}
#endif
#if defined(__AVX2__)
namespace Avx2 {
Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them);
}
#endif
#if defined(__SSE4_1__)
namespace Sse41 {
Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them);
}
#endif
#if defined(__wasm_simd128__)
namespace Simd128 {
Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them);
}
#endif
#if defined(QUILLON_HAS_NEON_DOTPROD)
namespace NeonDotprod {
Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them);
}
#endif
#if defined(QUILLON_HAS_NEON)
namespace Neon {
Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them);
}
#endif

// forward_pass on a computed accumulator.
inline Value forward_pass(const LayerStack& layers, const Accumulator& acc, Color sideToMove) {
    return forward_pass(layers, acc.values[sideToMove], acc.values[~sideToMove]);
}

} // namespace Eval::NNUE
