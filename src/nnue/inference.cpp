#include "nnue/inference.h"

#include <algorithm>
#include <cstring>

#ifdef __AVX2__
#include <immintrin.h>
#endif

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

#ifdef __AVX2__

namespace {

// Packing to bytes with signed saturation then raising to 0 is the clamp to
// 0..127; the permutation undoes the per-128-bit-lane order of the pack.
void transform_half(const int16_t* values, uint8_t* output) {
    const auto* in = reinterpret_cast<const __m256i*>(values);
    auto* out = reinterpret_cast<__m256i*>(output);
    const __m256i zero = _mm256_setzero_si256();
    for (int i = 0; i < HalfWidth / 32; ++i) {
        const __m256i packed = _mm256_packs_epi16(_mm256_load_si256(in + 2 * i), _mm256_load_si256(in + 2 * i + 1));
        _mm256_store_si256(out + i, _mm256_max_epi8(_mm256_permute4x64_epi64(packed, 0b11011000), zero));
    }
}

// For each block of 16 inputs: every group of four input bytes is broadcast
// and multiplied with the 128 weight bytes of that group, adjacent products
// summed into 16-bit lanes; the four groups add up in those lanes (the fix
// lists keep them from overflowing), then the lanes widen to 32 bits.
template <int Inputs>
void hidden_layer(const HiddenLayer<Inputs>& layer, const uint8_t* input, uint8_t* output) {
    constexpr int GroupsPerBlock = 4;
    const auto* biases = reinterpret_cast<const __m256i*>(layer.biases);
    const auto* weights = reinterpret_cast<const __m256i*>(layer.weights);
    const __m256i ones = _mm256_set1_epi16(1);

    __m256i sums[4];
    for (int j = 0; j < 4; ++j)
        sums[j] = _mm256_load_si256(biases + j);
    for (int block = 0; block < Inputs / 16; ++block) {
        __m256i lanes[4];
        for (int g = 0; g < GroupsPerBlock; ++g) {
            const int group = block * GroupsPerBlock + g;
            int32_t fourInputs;
            std::memcpy(&fourInputs, input + 4 * group, sizeof fourInputs);
            const __m256i x = _mm256_set1_epi32(fourInputs);
            for (int j = 0; j < 4; ++j) {
                const __m256i products = _mm256_maddubs_epi16(x, _mm256_load_si256(weights + 4 * group + j));
                lanes[j] = g == 0 ? products : _mm256_add_epi16(lanes[j], products);
            }
        }
        for (int j = 0; j < 4; ++j)
            sums[j] = _mm256_add_epi32(sums[j], _mm256_madd_epi16(lanes[j], ones));
    }

    alignas(32) int32_t sum[HiddenWidth];
    for (int j = 0; j < 4; ++j)
        _mm256_store_si256(reinterpret_cast<__m256i*>(sum) + j, sums[j]);
    add_fixes(layer, input, sum);

    // Saturating packs to 16 then 8 bits around the shift equal
    // clamp(sum >> 6, 0, 127) for every 32-bit sum.
    const auto* s = reinterpret_cast<const __m256i*>(sum);
    const __m256i words01 =
        _mm256_srai_epi16(_mm256_packs_epi32(_mm256_load_si256(s + 0), _mm256_load_si256(s + 1)), ActivationShift);
    const __m256i words23 =
        _mm256_srai_epi16(_mm256_packs_epi32(_mm256_load_si256(s + 2), _mm256_load_si256(s + 3)), ActivationShift);
    const __m256i bytes = _mm256_max_epi8(_mm256_packs_epi16(words01, words23), _mm256_setzero_si256());
    _mm256_store_si256(reinterpret_cast<__m256i*>(output),
                       _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

// Two products of at most 127 x 128 fit a 16-bit lane, so no fixes here.
int32_t output_layer(const OutputLayer& layer, const uint8_t* input) {
    const __m256i products = _mm256_maddubs_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(input)),
                                                  _mm256_load_si256(reinterpret_cast<const __m256i*>(layer.weights)));
    const __m256i pairs = _mm256_madd_epi16(products, _mm256_set1_epi16(1));
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0b01001110));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0b10110001));
    return layer.bias + _mm_cvtsi128_si32(sum);
}

} // namespace

Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them) {
    alignas(64) uint8_t transformed[TransformedWidth];
    transform_half(us, transformed);
    transform_half(them, transformed + HalfWidth);
    alignas(64) uint8_t hidden1[HiddenWidth];
    alignas(64) uint8_t hidden2[HiddenWidth];
    hidden_layer(layers.hidden1, transformed, hidden1);
    hidden_layer(layers.hidden2, hidden1, hidden2);
    return Value(output_layer(layers.output, hidden2) / OutputDivisor);
}

#else

Value forward_pass(const LayerStack& layers, const int16_t* us, const int16_t* them) {
    return forward_pass_reference(layers, us, them);
}

#endif

} // namespace Eval::NNUE
