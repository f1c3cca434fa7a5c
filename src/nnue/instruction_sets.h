// Which vector kernels of the network the build's instruction sets allow:
// __AVX2__ and __SSE4_1__ name their own; QUILLON_HAS_VNNI marks the byte
// dot-product instruction on 256-bit vectors, QUILLON_HAS_AVX512 the 512-bit
// integer vectors and QUILLON_HAS_AVX512_VNNI the dot product on those.
// On AArch64, QUILLON_HAS_NEON marks the 128-bit vectors every such
// processor has, and QUILLON_HAS_NEON_DOTPROD their byte dot product
// (ARMv8.2 and later, where the build asks for it).
#pragma once

#if defined(__AVX2__) && (defined(__AVXVNNI__) || (defined(__AVX512VNNI__) && defined(__AVX512VL__)))
#define QUILLON_HAS_VNNI 1
#endif

#if defined(__AVX2__) && defined(__AVX512BW__)
#define QUILLON_HAS_AVX512 1
#endif
#if defined(QUILLON_HAS_AVX512) && defined(QUILLON_HAS_VNNI) && defined(__AVX512VNNI__)
#define QUILLON_HAS_AVX512_VNNI 1
#endif

#if defined(__aarch64__) && defined(__ARM_NEON)
#define QUILLON_HAS_NEON 1
#endif
#if defined(QUILLON_HAS_NEON) && defined(__ARM_FEATURE_DOTPROD)
#define QUILLON_HAS_NEON_DOTPROD 1
#endif
