#include "nnue/feature_transformer.h"

#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace Eval::NNUE {

namespace Portable {

namespace {

// 16-bit wrap-around, done in unsigned arithmetic where it is defined.
inline void add_row(uint16_t* acc, const int16_t* row) {
    for (int k = 0; k < HalfWidth; ++k)
        acc[k] = uint16_t(acc[k] + uint16_t(row[k]));
}

inline void subtract_row(uint16_t* acc, const int16_t* row) {
    for (int k = 0; k < HalfWidth; ++k)
        acc[k] = uint16_t(acc[k] - uint16_t(row[k]));
}

inline void store(int16_t* out, const uint16_t* acc) {
    for (int k = 0; k < HalfWidth; ++k)
        out[k] = int16_t(acc[k]);
}

} // namespace

void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    uint16_t acc[HalfWidth];
    for (int k = 0; k < HalfWidth; ++k)
        acc[k] = uint16_t(ft.biases[k]);
    for (const uint32_t f : active)
        add_row(acc, ft.weights[f]);
    store(out, acc);
}

void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out) {
    uint16_t acc[HalfWidth];
    for (int k = 0; k < HalfWidth; ++k)
        acc[k] = uint16_t(in[k]);
    for (const uint32_t f : removed)
        subtract_row(acc, ft.weights[f]);
    for (const uint32_t f : added)
        add_row(acc, ft.weights[f]);
    store(out, acc);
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
