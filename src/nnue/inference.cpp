#include "nnue/inference.h"

#include <algorithm>

#include "nnue/simd.h"

namespace Eval::NNUE {

namespace {

inline uint8_t clipped(int v) { return uint8_t(std::clamp(v, 0, MaxActivation)); }

// Weights of a hidden layer as the file has them: the stored kernel-layout
// weight plus whatever the fix list moved out of it.
template <int Inputs>
void add_fixes(const HiddenLayer<Inputs>& layer, const uint8_t* input, int32_t* sums) {
    for (int i = 0; i < layer.fixCount; ++i) {
        const SaturationFix& fix = layer.fixes[i];
        sums[fix.output] += int32_t(input[fix.input]) * fix.weight;
    }
}

template <int Inputs>
void hidden_layer_reference(const HiddenLayer<Inputs>& layer, const uint8_t* input, uint8_t* output) {
    int32_t sums[HiddenWidth];
    std::copy_n(layer.biases, HiddenWidth, sums);
    // Storage order: four inputs at a time, the weights of every output.
    for (int group = 0; group < Inputs / 4; ++group) {
        const uint8_t* in = input + 4 * group;
        const int8_t* w = layer.weights + kernel_position(0, 4 * group);
        for (int out = 0; out < HiddenWidth; ++out)
            for (int k = 0; k < 4; ++k)
                sums[out] += int32_t(in[k]) * w[4 * out + k];
    }
    add_fixes(layer, input, sums);
    // >> on a negative int is an arithmetic shift (floor division) in C++20.
    for (int out = 0; out < HiddenWidth; ++out)
        output[out] = clipped(sums[out] >> ActivationShift);
}

int32_t output_layer_reference(const OutputLayer& layer, const uint8_t* input) {
    int32_t sum = layer.bias;
    for (int in = 0; in < HiddenWidth; ++in)
        sum += int32_t(input[in]) * layer.weights[in];
    return sum;
}

} // namespace

Value forward_pass_reference(const LayerStack& layers, const int16_t* us, const int16_t* them) {
    alignas(64) uint8_t transformed[TransformedWidth];
    for (int k = 0; k < HalfWidth; ++k) {
        transformed[k] = clipped(us[k]);
        transformed[HalfWidth + k] = clipped(them[k]);
    }
    alignas(64) uint8_t hidden1[HiddenWidth];
    alignas(64) uint8_t hidden2[HiddenWidth];
    hidden_layer_reference(layers.hidden1, transformed, hidden1);
    hidden_layer_reference(layers.hidden2, hidden1, hidden2);
    return Value(output_layer_reference(layers.output, hidden2) / OutputDivisor);
}

namespace {

// Group `k % 4` of a quad from Isa::broadcast_16; k is a constant once the
// kernel's loops are unrolled, so the switch disappears.
template <typename Isa>
typename Isa::Vec splat_group(typename Isa::Vec quad, int k) {
    switch (k % 4) {
    case 0: return Isa::template splat_group<0>(quad);
    case 1: return Isa::template splat_group<1>(quad);
    case 2: return Isa::template splat_group<2>(quad);
    default: return Isa::template splat_group<3>(quad);
    }
}

// The vector forward pass; the parameters are in the simd_position layout.
// Each group of four input bytes is spread over a vector and multiplied
// with the 128 weight bytes of that group; the input is read 16 bytes (a
// quad of groups) at a time, since the weight loads alone already keep the
// load ports busy. Without a four-product instruction the pairs of products
// of BlockGroups groups add up in 16-bit lanes before they are widened to
// 32 bits, which the layer's simdBlockGroups allows only where no lane can
// overflow. Several blocks go to separate partial sums at once, so the
// multiplies do not wait for one another.
template <typename Isa, int Inputs, int BlockGroups>
void hidden_layer_blocks(const HiddenLayer<Inputs>& layer, const uint8_t* input, uint8_t* output) {
    using Vec = typename Isa::Vec;
    constexpr int Vectors = HiddenWidth * 4 / Isa::Bytes;
    constexpr int Chains = Isa::SumChains;
    constexpr int Step = Chains * BlockGroups;
    // Groups per pass: whole quads, and whole steps.
    constexpr int Stride = Step < 4 ? 4 : Step;
    static_assert(Stride % Step == 0 && Stride % 4 == 0 && Inputs / 4 % Stride == 0);

    Vec sums[Chains * Vectors];
    for (int v = 0; v < Vectors; ++v)
        sums[v] = Isa::load(layer.simdBiases + v * Isa::Bytes / 4);
    for (int v = Vectors; v < Chains * Vectors; ++v)
        sums[v] = Isa::zero();
    for (int pass = 0; pass < Inputs / 4; pass += Stride) {
        Vec quads[Stride / 4];
        for (int q = 0; q < Stride / 4; ++q)
            quads[q] = Isa::broadcast_16(input + 4 * pass + 16 * q);
        const int8_t* weights = layer.simdWeights + 128 * pass;
        for (int first = 0; first < Stride; first += Step)
            for (int c = 0; c < Chains; ++c) {
                Vec* chain = sums + c * Vectors;
                if constexpr (Isa::HasDot4) {
                    const int k = first + c;
                    const Vec x = splat_group<Isa>(quads[k / 4], k);
                    for (int v = 0; v < Vectors; ++v)
                        chain[v] = Isa::dot4_add(chain[v], x, Isa::load(weights + 128 * k + v * Isa::Bytes));
                } else {
                    Vec lanes[Vectors];
                    for (int g = 0; g < BlockGroups; ++g) {
                        const int k = first + c * BlockGroups + g;
                        const Vec x = splat_group<Isa>(quads[k / 4], k);
                        for (int v = 0; v < Vectors; ++v) {
                            const Vec p = Isa::dot2(x, Isa::load(weights + 128 * k + v * Isa::Bytes));
                            lanes[v] = g == 0 ? p : Isa::add_16(lanes[v], p);
                        }
                    }
                    for (int v = 0; v < Vectors; ++v)
                        chain[v] = Isa::widen_add(chain[v], lanes[v]);
                }
            }
    }
    for (int c = 1; c < Chains; ++c)
        for (int v = 0; v < Vectors; ++v)
            sums[v] = Isa::add_32(sums[v], sums[c * Vectors + v]);
    Isa::clip_sums(sums, output);
}

template <typename Isa, int Inputs>
void hidden_layer(const HiddenLayer<Inputs>& layer, const uint8_t* input, uint8_t* output) {
    if constexpr (Isa::HasDot4)
        hidden_layer_blocks<Isa, Inputs, 1>(layer, input, output);
    else if (layer.simdBlockGroups == 4)
        hidden_layer_blocks<Isa, Inputs, 4>(layer, input, output);
    else if (layer.simdBlockGroups == 2)
        hidden_layer_blocks<Isa, Inputs, 2>(layer, input, output);
    else
        hidden_layer_blocks<Isa, Inputs, 1>(layer, input, output);
}

template <typename Isa>
Value vector_forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them) {
    alignas(64) uint8_t transformed[TransformedWidth];
    for (int k = 0; k < HalfWidth; k += Isa::ClipWidth) {
        Isa::clip_values(us + k, transformed + k);
        Isa::clip_values(them + k, transformed + HalfWidth + k);
    }
    alignas(64) uint8_t hidden1[HiddenWidth];
    alignas(64) uint8_t hidden2[HiddenWidth];
    hidden_layer<Isa>(layers.hidden1, transformed, hidden1);
    hidden_layer<Isa>(layers.hidden2, hidden1, hidden2);
    return Value((layers.output.bias + Isa::dot32(hidden2, layers.output.weights)) / OutputDivisor);
}

} // namespace

#if defined(QUILLON_HAS_AVX512_VNNI)
Value Avx512Vnni::forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them) {
    return vector_forward_pass<Simd::Avx512Vnni>(layers, us, them);
}
#endif

#if defined(QUILLON_HAS_VNNI)
Value Avx2Vnni::forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them) {
    return vector_forward_pass<Simd::Avx2Vnni>(layers, us, them);
}
#endif

#if defined(__AVX2__)
Value Avx2::forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them) {
    return vector_forward_pass<Simd::Avx2>(layers, us, them);
}
#endif

#if defined(__SSE4_1__)
Value Sse41::forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them) {
    return vector_forward_pass<Simd::Sse41>(layers, us, them);
}
#endif

#if defined(__wasm_simd128__)
Value Simd128::forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them) {
    return vector_forward_pass<Simd::Simd128>(layers, us, them);
}
#endif

#if defined(QUILLON_HAS_NEON_DOTPROD)
Value NeonDotprod::forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them) {
    return vector_forward_pass<Simd::NeonDotprod>(layers, us, them);
}
#endif

#if defined(QUILLON_HAS_NEON)
Value Neon::forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them) {
    return vector_forward_pass<Simd::Neon>(layers, us, them);
}
#endif

Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them) {
#if defined(QUILLON_HAS_AVX512_VNNI)
    return Avx512Vnni::forward_pass(layers, us, them);
#elif defined(QUILLON_HAS_VNNI)
    return Avx2Vnni::forward_pass(layers, us, them);
#elif defined(__AVX2__)
    return Avx2::forward_pass(layers, us, them);
#elif defined(__SSE4_1__)
    return Sse41::forward_pass(layers, us, them);
#elif defined(__wasm_simd128__)
    return Simd128::forward_pass(layers, us, them);
#elif defined(QUILLON_HAS_NEON_DOTPROD)
    return NeonDotprod::forward_pass(layers, us, them);
#elif defined(QUILLON_HAS_NEON)
    return Neon::forward_pass(layers, us, them);
#else
    return forward_pass_reference(layers, us, them);
#endif
}

} // namespace Eval::NNUE
