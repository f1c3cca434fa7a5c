#include "nnue/feature_transformer.h"

#include <algorithm>

#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace Eval::NNUE {

namespace Portable {

namespace {

// Rows are added straight into the output one after another, which keeps
// the compiler's vectorised loop running along each row. 16-bit
// wrap-around is done in unsigned arithmetic, where it is defined.
inline void add_row(int16_t* acc, const int16_t* row) {
    for (int k = 0; k < HalfWidth; ++k)
        acc[k] = int16_t(uint16_t(acc[k]) + uint16_t(row[k]));
}

inline void subtract_row(int16_t* acc, const int16_t* row) {
    for (int k = 0; k < HalfWidth; ++k)
        acc[k] = int16_t(uint16_t(acc[k]) - uint16_t(row[k]));
}

} // namespace

void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    std::copy_n(ft.biases, HalfWidth, out);
    for (const uint32_t f : active)
        add_row(out, ft.weights[f]);
}

void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out) {
    if (out != in)
        std::copy_n(in, HalfWidth, out);
    for (const uint32_t f : removed)
        subtract_row(out, ft.weights[f]);
    for (const uint32_t f : added)
        add_row(out, ft.weights[f]);
}

} // namespace Portable

#ifdef __AVX2__

namespace {

// A perspective is handled in two tiles of eight vectors. Each tile stays in
// registers while all rows are added; with all sixteen at once the compiler
// runs out of the sixteen vector registers and spills.
constexpr int TileVectors = 8;
constexpr int TileWidth = TileVectors * 16;
static_assert(HalfWidth % TileWidth == 0);

inline const __m256i* vectors(const int16_t* values) { return reinterpret_cast<const __m256i*>(values); }

// out = start - rows of `removed` + rows of `added`.
void accumulate(const FeatureTransformer& ft, const int16_t* start, const FeatureIndexList& removed,
                const FeatureIndexList& added, int16_t* out) {
    for (int tile = 0; tile < HalfWidth; tile += TileWidth) {
        __m256i acc[TileVectors];
        for (int i = 0; i < TileVectors; ++i)
            acc[i] = _mm256_load_si256(vectors(start + tile) + i);
        for (const uint32_t f : removed)
            for (int i = 0; i < TileVectors; ++i)
                acc[i] = _mm256_sub_epi16(acc[i], _mm256_load_si256(vectors(ft.weights[f] + tile) + i));
        for (const uint32_t f : added)
            for (int i = 0; i < TileVectors; ++i)
                acc[i] = _mm256_add_epi16(acc[i], _mm256_load_si256(vectors(ft.weights[f] + tile) + i));
        for (int i = 0; i < TileVectors; ++i)
            _mm256_store_si256(reinterpret_cast<__m256i*>(out + tile) + i, acc[i]);
    }
}

} // namespace

void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    const FeatureIndexList none{};
    accumulate(ft, ft.biases, none, active, out);
}

void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out) {
    accumulate(ft, in, removed, added, out);
}

#else

void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    Portable::refresh_accumulator(ft, active, out);
}

void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out) {
    Portable::update_accumulator(ft, in, removed, added, out);
}

#endif

} // namespace Eval::NNUE
