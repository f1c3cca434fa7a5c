#include "test_networks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "nnue/features.h"
#include "nnue/nnue.h"
#include "position/position.h"

namespace TestNetworks {

using namespace Eval::NNUE;

namespace {

// Low byte first whatever the host's byte order; bytes may be at most 4, the width of v.
void put(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

template <typename T>
void put_all(std::string& out, const std::vector<T>& values) {
    // The cast extends the sign and the low bytes keep the two's complement form: an int8_t of -2
    // becomes 0xFFFFFFFE and is written as FE.
    for (const T v : values)
        put(out, uint32_t(v), sizeof(T));
}

int clipped(int v) { return std::clamp(v, 0, 127); }

std::vector<int> dense(const std::vector<int>& input, const std::vector<int32_t>& biases,
                       const std::vector<int8_t>& weights) {
    const int inputs = int(input.size());
    std::vector<int> output(biases.size());
    for (std::size_t out = 0; out < biases.size(); ++out) {
        // A 64-bit sum does not wrap or saturate while the products are added.
        int64_t sum = biases[out];
        for (int in = 0; in < inputs; ++in)
            sum += int64_t(weights[out * inputs + in]) * input[in];
        output[out] = int(sum);
    }
    return output;
}

RawLayerStack zero_layer_stack() {
    RawLayerStack stack;
    stack.biases1.assign(HiddenWidth, 0);
    stack.biases2.assign(HiddenWidth, 0);
    stack.weights1.assign(HiddenWidth * TransformedWidth, 0);
    stack.weights2.assign(HiddenWidth * HiddenWidth, 0);
    stack.weights3.assign(HiddenWidth, 0);
    return stack;
}

void fill_layer_stack(Random& rng, WeightStyle style, RawLayerStack& stack) {
    auto hidden_weights = [&](std::vector<int8_t>& weights) {
        if (style == WeightStyle::Uniform) {
            for (auto& w : weights)
                w = int8_t(rng.between(-128, 127));
            return;
        }
        // Runs of 16 inputs share a sign per output, mostly near full scale,
        // with some zeros and small weights so the scan's picks vary.
        for (std::size_t i = 0; i < weights.size(); i += 16) {
            const int sign = rng.between(0, 1) ? 1 : -1;
            for (std::size_t k = i; k < i + 16; ++k) {
                const int kind = rng.between(0, 9);
                const int magnitude = kind == 0 ? 0 : kind == 1 ? rng.between(1, 20) : rng.between(100, 127);
                weights[k] = int8_t(sign < 0 && kind > 1 ? -magnitude - 1 : sign * magnitude);
            }
        }
    };
    for (auto& b : stack.biases1)
        b = rng.between(-40000, 40000);
    hidden_weights(stack.weights1);
    for (auto& b : stack.biases2)
        b = rng.between(-8000, 8000);
    hidden_weights(stack.weights2);
    stack.bias3 = rng.between(-5000, 5000);
    for (auto& w : stack.weights3)
        w = int8_t(rng.between(-128, 127));
}

void put_header(std::string& out, uint32_t hash, const std::string& description) {
    put(out, NetworkVersion, 4);
    put(out, hash, 4);
    put(out, uint32_t(description.size()), 4);
    out += description;
}

void put_transformer(std::string& out, const RawNetwork& raw) {
    put(out, TransformerHash, 4);
    put_all(out, raw.transformerBiases);
    put_all(out, raw.transformerWeights);
}

void put_layer_stack(std::string& out, const RawLayerStack& stack) {
    put(out, LayerStackHash, 4);
    put_all(out, stack.biases1);
    put_all(out, stack.weights1);
    put_all(out, stack.biases2);
    put_all(out, stack.weights2);
    put(out, uint32_t(stack.bias3), 4);
    put_all(out, stack.weights3);
}

} // namespace

RawNetwork zero_network() {
    RawNetwork raw;
    static_cast<RawLayerStack&>(raw) = zero_layer_stack();
    raw.transformerBiases.assign(HalfWidth, 0);
    raw.transformerWeights.assign(std::size_t(FeatureCount) * HalfWidth, 0);
    return raw;
}

RawNetwork random_network(uint64_t seed, WeightStyle style) {
    Random rng(seed);
    RawNetwork raw = zero_network();
    for (auto& w : raw.transformerBiases)
        w = int16_t(rng.next());
    for (std::size_t i = 0; i < raw.transformerWeights.size(); i += 4) {
        const uint64_t r = rng.next();
        for (int k = 0; k < 4; ++k)
            raw.transformerWeights[i + k] = int16_t(r >> (16 * k));
    }
    fill_layer_stack(rng, style, raw);
    return raw;
}

RawLayerStack random_layer_stack(uint64_t seed, WeightStyle style) {
    Random rng(seed);
    RawLayerStack stack = zero_layer_stack();
    fill_layer_stack(rng, style, stack);
    return stack;
}

std::string network_file(const RawNetwork& raw, const std::string& description) {
    std::string out;
    out.reserve(NetworkFileBaseSize + description.size());
    put_header(out, NetworkHash, description);
    put_transformer(out, raw);
    put_layer_stack(out, raw);
    return out;
}

std::string bucketed_network_file(const RawNetwork& raw, const std::vector<RawLayerStack>& stacks,
                                  const std::string& description) {
    std::string out;
    out.reserve(NetworkFileBaseSize - LayerStackFileSize + stacks.size() * LayerStackFileSize + description.size());
    put_header(out, BucketedNetworkHash, description);
    put_transformer(out, raw);
    for (const RawLayerStack& stack : stacks)
        put_layer_stack(out, stack);
    return out;
}

Network read_network_image(const std::string& image) {
    Network net = make_zeroed_network();
    std::istringstream in(image);
    // EXPECT is used because ASSERT needs a function returning void; after a failure the caller
    // still gets the network.
    EXPECT_TRUE(read_network(in, net));
    return net;
}

int reference_value(const RawLayerStack& raw, const int16_t* us, const int16_t* them) {
    std::vector<int> input(TransformedWidth);
    for (int k = 0; k < HalfWidth; ++k) {
        input[k] = clipped(us[k]);
        input[HalfWidth + k] = clipped(them[k]);
    }
    auto activate = [](std::vector<int> sums) {
        for (int& s : sums)
            s = clipped(s >= 0 ? s / 64 : -((-s + 63) / 64));
        return sums;
    };
    const std::vector<int> a1 = activate(dense(input, raw.biases1, raw.weights1));
    const std::vector<int> a2 = activate(dense(a1, raw.biases2, raw.weights2));
    const int output = dense(a2, {raw.bias3}, raw.weights3)[0];
    return output / 16;
}

const RawNetwork& install_test_network(const std::string& name) {
    // The load runs on the first call only; later calls just set the name and switch the network
    // on.
    static const RawNetwork raw = [] {
        RawNetwork r = random_network(20240611, WeightStyle::Uniform);
        std::istringstream in(network_file(r));
        EXPECT_TRUE(load_network(in));
        return r;
    }();
    LoadedNetworkName = name;
    nnueEnabled = true;
    return raw;
}

void reference_accumulator(const RawNetwork& raw, const std::vector<uint32_t>& features, int16_t* out) {
    for (int k = 0; k < HalfWidth; ++k) {
        // Unsigned sums wrap modulo 65536 like 16-bit lanes and avoid signed overflow: 32767 + 1
        // ends as -32768.
        uint16_t sum = uint16_t(raw.transformerBiases[k]);
        for (const uint32_t f : features)
            sum = uint16_t(sum + uint16_t(raw.transformerWeights[std::size_t(f) * HalfWidth + k]));
        out[k] = int16_t(sum);
    }
}

ReferenceValues reference_accumulators(const RawNetwork& raw, const Position& pos) {
    ReferenceValues ref;
    for (Color p : {White, Black}) {
        // Kings get no feature of their own; the perspective's king square enters through
        // feature_index instead.
        std::vector<uint32_t> features;
        for (Square s = SqA1; s <= SqH8; ++s)
            if (!pos.is_empty(s) && type_of(pos.piece_on(s)) != King)
                features.push_back(feature_index(p, pos.king_square(p), pos.piece_on(s), s));
        reference_accumulator(raw, features, ref.values[p]);
    }
    return ref;
}

int reference_position_value(const RawNetwork& raw, const Position& pos) {
    return reference_position_value(raw, raw, pos);
}

int reference_position_value(const RawNetwork& raw, const RawLayerStack& stack, const Position& pos) {
    const ReferenceValues ref = reference_accumulators(raw, pos);
    const Color us = pos.side_to_move();
    return reference_value(stack, ref.values[us], ref.values[~us]);
}

} // namespace TestNetworks
