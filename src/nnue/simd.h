// Vector operations of the network kernels, one record per instruction set.
// The kernels are templates over these records, so every instruction set
// runs the same algorithm.
//
// The 128-bit record works on the two halves of each 256-bit step and packs
// them in the order the 256-bit packs produce, so all vector paths share one
// weight layout (simd_input_of and simd_output_of in architecture.h).
#pragma once

#include <cstdint>

#include "nnue/architecture.h"
#include "nnue/instruction_sets.h"

#if defined(__SSE4_1__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
#if defined(QUILLON_HAS_NEON)
#include <arm_neon.h>
#endif

namespace Eval::NNUE::Simd {

#if defined(__AVX2__)

struct Avx2 {
    using Vec = __m256i;
    static constexpr int Bytes = 32;
    // Partial sums a hidden layer keeps per vector of outputs: enough
    // independent chains to cover the multiply latency.
    static constexpr int SumChains = 2;

    static Vec load(const void* p) { return _mm256_load_si256(static_cast<const Vec*>(p)); }
    static void store(void* p, Vec v) { _mm256_store_si256(static_cast<Vec*>(p), v); }
    static Vec zero() { return _mm256_setzero_si256(); }
    static Vec add_16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    static Vec sub_16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    static Vec add_32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    // The 16 bytes at p (four groups of four) in every 128-bit lane, and
    // group `Group` of them in every 32-bit lane: a quad of groups costs one
    // load instead of four.
    static Vec broadcast_16(const uint8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    template <int Group>
    static Vec splat_group(Vec quad) {
        return _mm256_shuffle_epi32(quad, Group * 0x55);
    }

    // No single instruction for dot4_add: the kernels may then sum several
    // dot2 results in 16 bits before widening.
    static constexpr bool HasDot4 = false;

    // Per 16-bit lane, the two products of unsigned bytes (at most 127) and
    // signed bytes; the pair fits (2 x 127 x 128), so nothing saturates.
    static Vec dot2(Vec u8, Vec i8) { return _mm256_maddubs_epi16(u8, i8); }

    // acc plus the sums of adjacent 16-bit lanes, in 32-bit lanes.
    static Vec widen_add(Vec acc, Vec i16) {
        return _mm256_add_epi32(acc, _mm256_madd_epi16(i16, _mm256_set1_epi16(1)));
    }

    // acc plus, in every 32-bit lane, the four byte products.
    static Vec dot4_add(Vec acc, Vec u8, Vec i8) { return widen_add(acc, dot2(u8, i8)); }

    // ClipWidth values to clamp(v, 0, 127) bytes: signed saturation to 8
    // bits, then raised to 0. Byte order: values 0-7, 16-23, 8-15, 24-31 of
    // every 32.
    static constexpr int ClipWidth = 32;
    static void clip_values(const int16_t* values, uint8_t* out) {
        const Vec packed = _mm256_packs_epi16(load(values), load(values + 16));
        store(out, _mm256_max_epi8(packed, zero()));
    }

    // 32 sums in four vectors to clamp(sum >> 6, 0, 127) bytes: saturation
    // to 16 bits, the shift, saturation to 8 bits, raised to 0. Lane e of
    // vector j lands in byte 16 (e / 4) + 4 j + e % 4.
    static void clip_sums(const Vec* sums, uint8_t* out) {
        const Vec words01 = _mm256_srai_epi16(_mm256_packs_epi32(sums[0], sums[1]), ActivationShift);
        const Vec words23 = _mm256_srai_epi16(_mm256_packs_epi32(sums[2], sums[3]), ActivationShift);
        store(out, _mm256_max_epi8(_mm256_packs_epi16(words01, words23), zero()));
    }

    static int32_t sum_lanes(Vec v) {
        __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0b01001110));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0b10110001));
        return _mm_cvtsi128_si32(sum);
    }

    // The dot product of 32 unsigned bytes (at most 127) and 32 signed ones.
    static int32_t dot32(const uint8_t* u8, const int8_t* i8) {
        return sum_lanes(dot4_add(zero(), load(u8), load(i8)));
    }
};

#if defined(QUILLON_HAS_VNNI)

// The byte dot product in one instruction, which also takes more chains.
struct Avx2Vnni : Avx2 {
    static constexpr int SumChains = 4;
    static constexpr bool HasDot4 = true;

    static Vec dot4_add(Vec acc, Vec u8, Vec i8) {
#if defined(__AVX512VNNI__) && defined(__AVX512VL__)
        // Written out: the compiler's own form of this instruction makes it
        // copy the sums from register to register around every use.
        asm("vpdpbusd %[w], %[x], %[acc]" : [acc] "+v"(acc) : [x] "v"(u8), [w] "vm"(i8));
        return acc;
#else
        return _mm256_dpbusd_avx_epi32(acc, u8, i8);
#endif
    }

    static int32_t dot32(const uint8_t* u8, const int8_t* i8) {
        return sum_lanes(dot4_add(zero(), load(u8), load(i8)));
    }
};
#endif

#if defined(QUILLON_HAS_AVX512)

// 512-bit vectors where the work is wide: the accumulator rows, and the sums
// of the hidden layers, each vector spanning two of the 256-bit ones (lanes
// 0-15, 16-31 of the 32 sums). The rest is the 256-bit code.
struct Avx512 {
    using Vec = __m512i;
    static constexpr int Bytes = 64;

    // Accumulators are only 32-byte aligned; a load of aligned data costs
    // nothing extra in the unaligned form.
    static Vec load(const void* p) { return _mm512_loadu_si512(p); }
    static void store(void* p, Vec v) { _mm512_storeu_si512(p, v); }
    static Vec zero() { return _mm512_setzero_si512(); }
    static Vec add_16(Vec a, Vec b) { return _mm512_add_epi16(a, b); }
    static Vec sub_16(Vec a, Vec b) { return _mm512_sub_epi16(a, b); }
    static Vec add_32(Vec a, Vec b) { return _mm512_add_epi32(a, b); }
};

#endif

#if defined(QUILLON_HAS_AVX512_VNNI)

struct Avx512Vnni : Avx512 {
    static constexpr int SumChains = 8;
    static constexpr bool HasDot4 = true;

    // The zero-masking forms with a full mask are the plain instructions;
    // the unmasked intrinsics trip GCC's uninitialised-value warning.
    static Vec broadcast_16(const uint8_t* p) {
        return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    template <int Group>
    static Vec splat_group(Vec quad) {
        return _mm512_maskz_shuffle_epi32(0xFFFF, quad, _MM_PERM_ENUM(Group * 0x55));
    }
    // Written out for the reason given at Avx2Vnni::dot4_add.
    static Vec dot4_add(Vec acc, Vec u8, Vec i8) {
        asm("vpdpbusd %[w], %[x], %[acc]" : [acc] "+v"(acc) : [x] "v"(u8), [w] "vm"(i8));
        return acc;
    }

    // 64 values in the byte order of two 256-bit packs: the 512-bit pack
    // interleaves the two inputs' eight-value runs, which one permute of
    // 64-bit runs puts back.
    static constexpr int ClipWidth = 64;
    static void clip_values(const int16_t* values, uint8_t* out) {
        const Vec packed = _mm512_packs_epi16(load(values), load(values + 32));
        const Vec ordered = _mm512_maskz_permutexvar_epi64(0xFF, _mm512_set_epi64(7, 3, 5, 1, 6, 2, 4, 0), packed);
        store(out, _mm512_max_epi8(ordered, zero()));
    }
    // The 256-bit halves, split in registers.
    static void clip_sums(const Vec* sums, uint8_t* out) {
        const Avx2::Vec halves[4] = {
            _mm512_maskz_extracti64x4_epi64(0xFF, sums[0], 0), _mm512_maskz_extracti64x4_epi64(0xFF, sums[0], 1),
            _mm512_maskz_extracti64x4_epi64(0xFF, sums[1], 0), _mm512_maskz_extracti64x4_epi64(0xFF, sums[1], 1)};
        Avx2::clip_sums(halves, out);
    }
    static int32_t dot32(const uint8_t* u8, const int8_t* i8) { return Avx2Vnni::dot32(u8, i8); }
};
#endif

#endif // __AVX2__

#if defined(__SSE4_1__)

struct Sse41 {
    using Vec = __m128i;
    static constexpr int Bytes = 16;
    static constexpr int SumChains = 1;

    static Vec load(const void* p) { return _mm_load_si128(static_cast<const Vec*>(p)); }
    static void store(void* p, Vec v) { _mm_store_si128(static_cast<Vec*>(p), v); }
    static Vec zero() { return _mm_setzero_si128(); }
    static Vec add_16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec sub_16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    static Vec add_32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
    static Vec broadcast_16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    template <int Group>
    static Vec splat_group(Vec quad) {
        return _mm_shuffle_epi32(quad, Group * 0x55);
    }

    static constexpr bool HasDot4 = false;
    static Vec dot2(Vec u8, Vec i8) { return _mm_maddubs_epi16(u8, i8); }
    static Vec widen_add(Vec acc, Vec i16) { return _mm_add_epi32(acc, _mm_madd_epi16(i16, _mm_set1_epi16(1))); }
    static Vec dot4_add(Vec acc, Vec u8, Vec i8) { return widen_add(acc, dot2(u8, i8)); }

    // The 256-bit byte order: values 0-7 with 16-23, then 8-15 with 24-31.
    static constexpr int ClipWidth = 32;
    static void clip_values(const int16_t* values, uint8_t* out) {
        store(out, _mm_max_epi8(_mm_packs_epi16(load(values), load(values + 16)), zero()));
        store(out + 16, _mm_max_epi8(_mm_packs_epi16(load(values + 8), load(values + 24)), zero()));
    }

    // Eight vectors: the low and high halves of the four 256-bit ones.
    static void clip_sums(const Vec* sums, uint8_t* out) {
        for (int half = 0; half < 2; ++half) {
            const Vec words01 = _mm_srai_epi16(_mm_packs_epi32(sums[half], sums[2 + half]), ActivationShift);
            const Vec words23 = _mm_srai_epi16(_mm_packs_epi32(sums[4 + half], sums[6 + half]), ActivationShift);
            store(out + 16 * half, _mm_max_epi8(_mm_packs_epi16(words01, words23), zero()));
        }
    }

    static int32_t sum_lanes(Vec v) {
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0b01001110));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0b10110001));
        return _mm_cvtsi128_si32(v);
    }

    static int32_t dot32(const uint8_t* u8, const int8_t* i8) {
        return sum_lanes(dot4_add(dot4_add(zero(), load(u8), load(i8)), load(u8 + 16), load(i8 + 16)));
    }
};

#endif // __SSE4_1__

#if defined(__wasm_simd128__)

// WebAssembly's 128-bit vectors, in the 128-bit byte order of Sse41. There
// is no byte multiply that adds pairs: the bytes are widened to 16 bits,
// even and odd bytes apart, and multiplied and pair-added into 32-bit lanes,
// so that each group's four products reach 32 bits at once and no lane can
// overflow.
struct Simd128 {
    using Vec = v128_t;
    static constexpr int Bytes = 16;
    static constexpr int SumChains = 1;

    static Vec load(const void* p) { return wasm_v128_load(p); }
    static void store(void* p, Vec v) { wasm_v128_store(p, v); }
    static Vec zero() { return wasm_i32x4_splat(0); }
    static Vec add_16(Vec a, Vec b) { return wasm_i16x8_add(a, b); }
    static Vec sub_16(Vec a, Vec b) { return wasm_i16x8_sub(a, b); }
    static Vec add_32(Vec a, Vec b) { return wasm_i32x4_add(a, b); }
    static Vec broadcast_16(const uint8_t* p) { return wasm_v128_load(p); }
    template <int Group>
    static Vec splat_group(Vec quad) {
        return wasm_i32x4_shuffle(quad, quad, Group, Group, Group, Group);
    }

    static constexpr bool HasDot4 = true;

    // The even bytes of the 16-bit lanes, and the odd ones, as signed 16-bit
    // values; the unsigned bytes are at most 127, so they widen alike.
    static Vec even_bytes(Vec v) { return wasm_i16x8_shr(wasm_i16x8_shl(v, 8), 8); }
    static Vec odd_bytes(Vec v) { return wasm_i16x8_shr(v, 8); }

    // acc plus, in every 32-bit lane, the four byte products: the pair-added
    // products of bytes 0 and 2, then of bytes 1 and 3.
    static Vec dot4_add(Vec acc, Vec u8, Vec i8) {
        const Vec evens = wasm_i32x4_dot_i16x8(even_bytes(u8), even_bytes(i8));
        const Vec odds = wasm_i32x4_dot_i16x8(odd_bytes(u8), odd_bytes(i8));
        return wasm_i32x4_add(acc, wasm_i32x4_add(evens, odds));
    }

    // As Sse41: values 0-7 with 16-23, then 8-15 with 24-31.
    static constexpr int ClipWidth = 32;
    static void clip_values(const int16_t* values, uint8_t* out) {
        store(out, wasm_i8x16_max(wasm_i8x16_narrow_i16x8(load(values), load(values + 16)), zero()));
        store(out + 16, wasm_i8x16_max(wasm_i8x16_narrow_i16x8(load(values + 8), load(values + 24)), zero()));
    }

    // Eight vectors, as Sse41.
    static void clip_sums(const Vec* sums, uint8_t* out) {
        for (int half = 0; half < 2; ++half) {
            const Vec words01 = wasm_i16x8_shr(wasm_i16x8_narrow_i32x4(sums[half], sums[2 + half]), ActivationShift);
            const Vec words23 =
                wasm_i16x8_shr(wasm_i16x8_narrow_i32x4(sums[4 + half], sums[6 + half]), ActivationShift);
            store(out + 16 * half, wasm_i8x16_max(wasm_i8x16_narrow_i16x8(words01, words23), zero()));
        }
    }

    static int32_t sum_lanes(Vec v) {
        v = wasm_i32x4_add(v, wasm_i32x4_shuffle(v, v, 2, 3, 0, 1));
        v = wasm_i32x4_add(v, wasm_i32x4_shuffle(v, v, 1, 0, 3, 2));
        return wasm_i32x4_extract_lane(v, 0);
    }

    static int32_t dot32(const uint8_t* u8, const int8_t* i8) {
        return sum_lanes(dot4_add(dot4_add(zero(), load(u8), load(i8)), load(u8 + 16), load(i8 + 16)));
    }
};

#endif // __wasm_simd128__

#if defined(QUILLON_HAS_NEON)

// The 128-bit record of AArch64, in the byte orders of the 128-bit x86 one.
// Vectors are kept as bytes and reinterpreted for each operation, which
// costs no instruction.
struct Neon {
    using Vec = int8x16_t;
    static constexpr int Bytes = 16;
    static constexpr int SumChains = 1;
    // The 32 vector registers hold an accumulator tile of 16 vectors, half
    // a perspective, with room for the rows being added.
    static constexpr int AccumulatorTile = 16;

    static int16x8_t words(Vec v) { return vreinterpretq_s16_s8(v); }
    static int32x4_t dwords(Vec v) { return vreinterpretq_s32_s8(v); }
    static Vec bytes(int16x8_t v) { return vreinterpretq_s8_s16(v); }
    static Vec bytes(int32x4_t v) { return vreinterpretq_s8_s32(v); }

    static Vec load(const void* p) { return vld1q_s8(static_cast<const int8_t*>(p)); }
    static void store(void* p, Vec v) { vst1q_s8(static_cast<int8_t*>(p), v); }
    static Vec zero() { return vdupq_n_s8(0); }
    static Vec add_16(Vec a, Vec b) { return bytes(vaddq_s16(words(a), words(b))); }
    static Vec sub_16(Vec a, Vec b) { return bytes(vsubq_s16(words(a), words(b))); }
    static Vec add_32(Vec a, Vec b) { return bytes(vaddq_s32(dwords(a), dwords(b))); }
    static Vec broadcast_16(const uint8_t* p) { return load(p); }
    template <int Group>
    static Vec splat_group(Vec quad) {
        return bytes(vdupq_laneq_s32(dwords(quad), Group));
    }

    static constexpr bool HasDot4 = false;

    // Per 16-bit lane, the two products of adjacent bytes. The unsigned
    // bytes are at most 127, so they multiply as signed ones, and the pair
    // fits (2 x 127 x 128): the same lanes as the x86 byte multiply.
    static Vec dot2(Vec u8, Vec i8) {
        const int16x8_t low = vmull_s8(vget_low_s8(u8), vget_low_s8(i8));
        const int16x8_t high = vmull_high_s8(u8, i8);
        return bytes(vpaddq_s16(low, high));
    }
    static Vec widen_add(Vec acc, Vec i16) { return bytes(vpadalq_s16(dwords(acc), words(i16))); }
    static Vec dot4_add(Vec acc, Vec u8, Vec i8) { return widen_add(acc, dot2(u8, i8)); }

    // Signed saturation of two vectors to one of half the width, the first
    // in the low half, as the x86 packs do.
    static Vec pack_16(int16x8_t low, int16x8_t high) { return vqmovn_high_s16(vqmovn_s16(low), high); }
    static int16x8_t pack_32(int32x4_t low, int32x4_t high) { return vqmovn_high_s32(vqmovn_s32(low), high); }

    // The 256-bit byte order: values 0-7 with 16-23, then 8-15 with 24-31.
    static constexpr int ClipWidth = 32;
    static void clip_values(const int16_t* values, uint8_t* out) {
        for (int half = 0; half < 2; ++half) {
            const Vec packed = pack_16(vld1q_s16(values + 8 * half), vld1q_s16(values + 16 + 8 * half));
            store(out + 16 * half, vmaxq_s8(packed, zero()));
        }
    }

    // Eight vectors: the low and high halves of the four 256-bit ones.
    static void clip_sums(const Vec* sums, uint8_t* out) {
        for (int half = 0; half < 2; ++half) {
            const int16x8_t words01 = vshrq_n_s16(pack_32(dwords(sums[half]), dwords(sums[2 + half])), ActivationShift);
            const int16x8_t words23 =
                vshrq_n_s16(pack_32(dwords(sums[4 + half]), dwords(sums[6 + half])), ActivationShift);
            store(out + 16 * half, vmaxq_s8(pack_16(words01, words23), zero()));
        }
    }

    static int32_t sum_lanes(Vec v) { return vaddvq_s32(dwords(v)); }

    static int32_t dot32(const uint8_t* u8, const int8_t* i8) {
        return sum_lanes(dot4_add(dot4_add(zero(), load(u8), load(i8)), load(u8 + 16), load(i8 + 16)));
    }
};

#if defined(QUILLON_HAS_NEON_DOTPROD)

// The byte dot product in one instruction, signed by signed, exact here as
// the unsigned bytes are at most 127; it leaves registers for a second chain.
struct NeonDotprod : Neon {
    static constexpr int SumChains = 2;
    static constexpr bool HasDot4 = true;

    static Vec dot4_add(Vec acc, Vec u8, Vec i8) { return bytes(vdotq_s32(dwords(acc), u8, i8)); }

    static int32_t dot32(const uint8_t* u8, const int8_t* i8) {
        return sum_lanes(dot4_add(dot4_add(zero(), load(u8), load(i8)), load(u8 + 16), load(i8 + 16)));
    }
};
#endif

#endif // QUILLON_HAS_NEON

} // namespace Eval::NNUE::Simd
