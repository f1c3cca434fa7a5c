// Every implementation of the network arithmetic in this build, widest
// first and the plain one last, so that tests can hold each to the plain
// results and benchmarks can time each.
#pragma once

#include "nnue/feature_transformer.h"
#include "nnue/inference.h"

namespace Eval::NNUE {

struct KernelPath {
    const char* name;
    void (*refresh)(const FeatureTransformer&, const FeatureIndexList&, int16_t*);
    void (*update)(const FeatureTransformer&, const int16_t*, const FeatureIndexList&, const FeatureIndexList&,
                   int16_t*);
    Value (*forward)(const LayerStack&, const int16_t*, const int16_t*);
};

inline constexpr KernelPath KernelPaths[] = {
#if defined(QUILLON_HAS_AVX512_VNNI)
    {"avx512-vnni", Avx512::refresh_accumulator, Avx512::update_accumulator, Avx512Vnni::forward_pass},
#elif defined(QUILLON_HAS_AVX512)
    {"avx512", Avx512::refresh_accumulator, Avx512::update_accumulator, Avx2::forward_pass},
#endif
#if defined(QUILLON_HAS_VNNI)
    {"avx2-vnni", Avx2::refresh_accumulator, Avx2::update_accumulator, Avx2Vnni::forward_pass},
#endif
#if defined(__AVX2__)
    {"avx2", Avx2::refresh_accumulator, Avx2::update_accumulator, Avx2::forward_pass},
#endif
#if defined(__SSE4_1__)
    {"sse4.1", Sse41::refresh_accumulator, Sse41::update_accumulator, Sse41::forward_pass},
#endif
#if defined(__wasm_simd128__)
    {"simd128", Simd128::refresh_accumulator, Simd128::update_accumulator, Simd128::forward_pass},
#endif
#if defined(QUILLON_HAS_NEON_DOTPROD)
    {"neon-dotprod", Neon::refresh_accumulator, Neon::update_accumulator, NeonDotprod::forward_pass},
#endif
#if defined(QUILLON_HAS_NEON)
    {"neon", Neon::refresh_accumulator, Neon::update_accumulator, Neon::forward_pass},
#endif
    {"portable", Portable::refresh_accumulator, Portable::update_accumulator, forward_pass_reference},
};

} // namespace Eval::NNUE
