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

// The whole perspective stays in sixteen vector registers while rows are
// added; memory is touched only to read rows and store the result.
constexpr int VectorCount = HalfWidth / 16;

struct VectorAccumulator {
    __m256i v[VectorCount];

    void load(const int16_t* values) {
        const auto* p = reinterpret_cast<const __m256i*>(values);
        for (int i = 0; i < VectorCount; ++i)
            v[i] = _mm256_load_si256(p + i);
    }
    void store(int16_t* values) const {
        auto* p = reinterpret_cast<__m256i*>(values);
        for (int i = 0; i < VectorCount; ++i)
            _mm256_store_si256(p + i, v[i]);
    }
    void add(const int16_t* row) {
        const auto* p = reinterpret_cast<const __m256i*>(row);
        for (int i = 0; i < VectorCount; ++i)
            v[i] = _mm256_add_epi16(v[i], _mm256_load_si256(p + i));
    }
    void subtract(const int16_t* row) {
        const auto* p = reinterpret_cast<const __m256i*>(row);
        for (int i = 0; i < VectorCount; ++i)
            v[i] = _mm256_sub_epi16(v[i], _mm256_load_si256(p + i));
    }
};

} // namespace

void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    VectorAccumulator acc;
    acc.load(ft.biases);
    for (const uint32_t f : active)
        acc.add(ft.weights[f]);
    acc.store(out);
}

void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out) {
    VectorAccumulator acc;
    acc.load(in);
    for (const uint32_t f : removed)
        acc.subtract(ft.weights[f]);
    for (const uint32_t f : added)
        acc.add(ft.weights[f]);
    acc.store(out);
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
