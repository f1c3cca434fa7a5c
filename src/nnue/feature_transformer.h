// Accumulator arithmetic of the first layer: a perspective's 256 values are
// the biases plus the weight rows of its active features, in 16-bit
// wrap-around arithmetic (so the order of additions never matters).
#pragma once

#include <cstdint>

#include "nnue/architecture.h"
#include "nnue/features.h"
#include "nnue/instruction_sets.h"

namespace Eval::NNUE {

// Every int16_t* below points to HalfWidth values, 32-byte aligned.

// out = biases + rows of `active`.
void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out);

// out = in - rows of `removed` + rows of `added`; `out` may equal `in`.
void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out);

// Each implementation on its own: plain loops, and the vector kernels of
// the builds that have them; the functions above use the widest.
namespace Portable {
void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out);
void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out);
} // namespace Portable
#if defined(QUILLON_HAS_AVX512)
namespace Avx512 {
void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out);
void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out);
} // namespace Avx512
#endif
#if defined(__AVX2__)
namespace Avx2 {
void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out);
void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out);
} // namespace Avx2
#endif
#if defined(__SSE4_1__)
namespace Sse41 {
void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out);
void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out);
} // namespace Sse41
#endif
#if defined(__wasm_simd128__)
namespace Simd128 {
void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out);
void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out);
} // namespace Simd128
#endif
#if defined(QUILLON_HAS_NEON)
namespace Neon {
void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out);
void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out);
} // namespace Neon
#endif

} // namespace Eval::NNUE
