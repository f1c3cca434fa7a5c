#include "nnue/feature_transformer.h"

#include <algorithm>

#include "nnue/simd.h"

namespace Eval::NNUE {

namespace Portable {

namespace {

// Rows are added straight into the output one after another, which keeps
// the compiler's vectorised loop running along each row. 16-bit
// wrap-around is done in unsigned arithmetic, where it is defined.
inline void add_row(int16_t* acc, const int16_t* row) {
    // The cast back keeps the low 16 bits: 32767 plus 1 becomes -32768, and subtracting the same 1
    // gives 32767 again. Removing a row therefore undoes adding it exactly, even after a wrap.
    for (int k = 0; k < HalfWidth; ++k)
        acc[k] = int16_t(uint16_t(acc[k]) + uint16_t(row[k]));
}

inline void subtract_row(int16_t* acc, const int16_t* row) {
    for (int k = 0; k < HalfWidth; ++k)
        acc[k] = int16_t(uint16_t(acc[k]) - uint16_t(row[k]));
}

} // namespace

// Overwrites all of out, so its old contents don't matter; with no active features the result is
// the biases.
void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    std::copy_n(ft.biases, HalfWidth, out);
    for (const uint32_t f : active)
        add_row(out, ft.weights[f]);
}

void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out) {
    // For an in-place update the starting values are already there and only the rows remain to be
    // applied.
    if (out != in)
        std::copy_n(in, HalfWidth, out);
    for (const uint32_t f : removed)
        subtract_row(out, ft.weights[f]);
    for (const uint32_t f : added)
        add_row(out, ft.weights[f]);
}

} // namespace Portable

namespace {

// A perspective is handled in tiles of eight vectors (one tile of 512-bit
// vectors). Each tile stays in registers while all rows are added; with
// sixteen 256-bit vectors at once the compiler runs out of the sixteen
// vector registers and spills. A record for a processor with more registers
// names its own tile size.
template <typename Isa>
constexpr int accumulator_tile() {
    if constexpr (requires { Isa::AccumulatorTile; })
        return Isa::AccumulatorTile;
    else
        return 8;
}

template <typename Isa>
void accumulate(const FeatureTransformer& ft, const int16_t* start, const FeatureIndexList& removed,
                const FeatureIndexList& added, int16_t* out) {
    using Vec = typename Isa::Vec;
    constexpr int TileVectors = accumulator_tile<Isa>();
    constexpr int Lanes = Isa::Bytes / 2;
    constexpr int TileWidth = TileVectors * Lanes;
    static_assert(HalfWidth % TileWidth == 0);

    for (int tile = 0; tile < HalfWidth; tile += TileWidth) {
        Vec acc[TileVectors];
        for (int i = 0; i < TileVectors; ++i)
            acc[i] = Isa::load(start + tile + i * Lanes);
        for (const uint32_t f : removed)
            for (int i = 0; i < TileVectors; ++i)
                acc[i] = Isa::sub_16(acc[i], Isa::load(ft.weights[f] + tile + i * Lanes));
        for (const uint32_t f : added)
            for (int i = 0; i < TileVectors; ++i)
                acc[i] = Isa::add_16(acc[i], Isa::load(ft.weights[f] + tile + i * Lanes));
        for (int i = 0; i < TileVectors; ++i)
            Isa::store(out + tile + i * Lanes, acc[i]);
    }
}

// Lets a refresh run as an update that removes nothing: its count is 0, so the loop over removed
// rows has no passes.
const FeatureIndexList NoFeatures{};

} // namespace

#if defined(QUILLON_HAS_AVX512)
void Avx512::refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    accumulate<Simd::Avx512>(ft, ft.biases, NoFeatures, active, out);
}
void Avx512::update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                                const FeatureIndexList& added, int16_t* out) {
    accumulate<Simd::Avx512>(ft, in, removed, added, out);
}
#endif

#if defined(__AVX2__)
void Avx2::refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    accumulate<Simd::Avx2>(ft, ft.biases, NoFeatures, active, out);
}
void Avx2::update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                              const FeatureIndexList& added, int16_t* out) {
    accumulate<Simd::Avx2>(ft, in, removed, added, out);
}
#endif

#if defined(__SSE4_1__)
void Sse41::refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    accumulate<Simd::Sse41>(ft, ft.biases, NoFeatures, active, out);
}
void Sse41::update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                               const FeatureIndexList& added, int16_t* out) {
    accumulate<Simd::Sse41>(ft, in, removed, added, out);
}
#endif

#if defined(__wasm_simd128__)
void Simd128::refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    accumulate<Simd::Simd128>(ft, ft.biases, NoFeatures, active, out);
}
void Simd128::update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                                 const FeatureIndexList& added, int16_t* out) {
    accumulate<Simd::Simd128>(ft, in, removed, added, out);
}
#endif

#if defined(QUILLON_HAS_NEON)
void Neon::refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    accumulate<Simd::Neon>(ft, ft.biases, NoFeatures, active, out);
}
void Neon::update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                              const FeatureIndexList& added, int16_t* out) {
    accumulate<Simd::Neon>(ft, in, removed, added, out);
}
#endif

#if defined(QUILLON_HAS_AVX512)
namespace Widest = Avx512;
#elif defined(__AVX2__)
namespace Widest = Avx2;
#elif defined(__SSE4_1__)
namespace Widest = Sse41;
#elif defined(__wasm_simd128__)
namespace Widest = Simd128;
#elif defined(QUILLON_HAS_NEON)
namespace Widest = Neon;
#else
namespace Widest = Portable;
#endif

// The Widest:: qualifier picks the chosen kernel; without it the call would come back to this
// function. There is no check at run time, so the processor must support the instruction set the
// build was made for.
void refresh_accumulator(const FeatureTransformer& ft, const FeatureIndexList& active, int16_t* out) {
    Widest::refresh_accumulator(ft, active, out);
}

void update_accumulator(const FeatureTransformer& ft, const int16_t* in, const FeatureIndexList& removed,
                        const FeatureIndexList& added, int16_t* out) {
    Widest::update_accumulator(ft, in, removed, added, out);
}

} // namespace Eval::NNUE
