#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <vector>

#include "nnue/network_file.h"
#include "test_networks.h"

using namespace Eval::NNUE;
using TestNetworks::RawNetwork;

namespace {

const RawNetwork& uniform_network() {
    static const RawNetwork raw = TestNetworks::random_network(11, TestNetworks::WeightStyle::Uniform);
    return raw;
}

bool reads(const std::string& image) {
    Network net = make_zeroed_network();
    std::istringstream in(image);
    return read_network(in, net);
}

void overwrite_u32(std::string& image, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[offset + i] = char(value >> (8 * i));
}

constexpr std::size_t DescriptionOffset = 12;

} // namespace

TEST(NetworkFile, ChecksRejectDamagedFiles) {
    const std::string description = "abc";
    const std::string valid = TestNetworks::network_file(uniform_network(), description);
    ASSERT_EQ(valid.size(), NetworkFileBaseSize + description.size());
    const std::size_t transformerHashAt = DescriptionOffset + description.size();
    const std::size_t layerHashAt = transformerHashAt + 4 + sizeof(FeatureTransformer);

    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"wrong version", [](std::string& f) { overwrite_u32(f, 0, NetworkVersion + 1); }},
        {"wrong header hash", [](std::string& f) { overwrite_u32(f, 4, NetworkHash ^ 0x100); }},
        {"wrong transformer hash", [&](std::string& f) { overwrite_u32(f, transformerHashAt, LayerStackHash); }},
        {"wrong layer stack hash", [&](std::string& f) { overwrite_u32(f, layerHashAt, TransformerHash); }},
        {"description longer than the file", [](std::string& f) { overwrite_u32(f, 8, 0xFFFFFFFF); }},
        {"last byte missing", [](std::string& f) { f.pop_back(); }},
        {"one trailing byte", [](std::string& f) { f.push_back('\0'); }},
        {"header only", [](std::string& f) { f.resize(DescriptionOffset + 3); }},
        {"empty", [](std::string& f) { f.clear(); }},
    };
    EXPECT_TRUE(reads(valid));
    for (const auto& c : cases) {
        std::string damaged = valid;
        c.damage(damaged);
        EXPECT_FALSE(reads(damaged)) << c.name;
    }
}

TEST(NetworkFile, AcceptsAnyDescription) {
    const std::string texts[] = {"", std::string(177, 'x'), std::string("\0\xff\n", 3), std::string(100'000, '#')};
    for (const std::string& text : texts)
        EXPECT_TRUE(reads(TestNetworks::network_file(uniform_network(), text))) << "length " << text.size();
}

// The transformer is stored as in the file; hidden weights move to the
// kernel layout, and the fix lists hold exactly the weights taken out of it.
TEST(NetworkFile, StoresParametersInKernelLayout) {
    for (const auto style : {TestNetworks::WeightStyle::Uniform, TestNetworks::WeightStyle::Saturating}) {
        const RawNetwork raw = TestNetworks::random_network(5, style);
        const Network net = TestNetworks::read_network_image(TestNetworks::network_file(raw));
        ASSERT_TRUE(net.stacks);

        EXPECT_EQ(net.transformer->biases[17], raw.transformerBiases[17]);
        EXPECT_EQ(net.transformer->weights[FeatureCount - 1][HalfWidth - 1], raw.transformerWeights.back());
        EXPECT_EQ(net.transformer->weights[1234][56], raw.transformerWeights[1234 * HalfWidth + 56]);

        auto check_layer = [](const auto& layer, const std::vector<int8_t>& fileWeights, const char* name) {
            constexpr int Inputs = std::remove_reference_t<decltype(layer)>::InputCount;
            std::vector<int> restored(fileWeights.size());
            for (int out = 0; out < HiddenWidth; ++out)
                for (int in = 0; in < Inputs; ++in)
                    restored[out * Inputs + in] = layer.weights[kernel_position(out, in)];
            for (int i = 0; i < layer.fixCount; ++i) {
                const SaturationFix& fix = layer.fixes[i];
                EXPECT_EQ(restored[fix.output * Inputs + fix.input], 0) << name << ": moved twice";
                restored[fix.output * Inputs + fix.input] = fix.weight;
                if (i > 0) {
                    const SaturationFix& prev = layer.fixes[i - 1];
                    EXPECT_TRUE(prev.input < fix.input || (prev.input == fix.input && prev.output < fix.output))
                        << name << ": fix list order at " << i;
                }
            }
            for (std::size_t i = 0; i < fileWeights.size(); ++i)
                ASSERT_EQ(restored[i], fileWeights[i]) << name << " weight " << i;
            EXPECT_GT(layer.fixCount, 0) << name;

            // What stays in the kernel fits every lane on both signs.
            for (int base = 0; base < Inputs; base += 16)
                for (int out = 0; out < HiddenWidth; ++out)
                    for (int half = 0; half < 2; ++half) {
                        int positive = 0, negative = 0;
                        for (int k = 0; k < 8; ++k) {
                            const int w = layer.weights[kernel_position(out, base + 2 * half + 4 * (k / 2) + k % 2)];
                            (w < 0 ? negative : positive) += w;
                        }
                        EXPECT_LE(127 * positive, 32767);
                        EXPECT_GE(127 * negative, -32767);
                    }
        };
        check_layer(net.stack(0).hidden1, raw.weights1, "hidden 1");
        check_layer(net.stack(0).hidden2, raw.weights2, "hidden 2");
        EXPECT_EQ(net.stack(0).output.bias, raw.bias3);
        EXPECT_EQ(net.stack(0).output.weights[31], raw.weights3[31]);
    }
}

// One lane, worked by hand: the positive weights sum to 697; moving 127,
// 120, then the first of the 100s leaves 350, the next 100 leaves 250. The
// single negative weight is within bounds and stays.
TEST(NetworkFile, SaturationScanMovesLargestWeightsFirst) {
    auto layer = std::make_unique<HiddenLayer<HiddenWidth>>();
    const int lane[8] = {0, 1, 4, 5, 8, 9, 12, 13}; // output 3, first half of block 0
    const int weights[8] = {100, 120, 100, 90, 100, 127, 60, -128};
    for (int k = 0; k < 8; ++k)
        layer->weights[kernel_position(3, lane[k])] = int8_t(weights[k]);
    build_saturation_fixes(*layer);
    const struct { int input, weight; } expected[] = {{0, 100}, {1, 120}, {4, 100}, {9, 127}};
    ASSERT_EQ(layer->fixCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(layer->fixes[i].input, expected[i].input);
        EXPECT_EQ(layer->fixes[i].output, 3);
        EXPECT_EQ(layer->fixes[i].weight, expected[i].weight);
        EXPECT_EQ(layer->weights[kernel_position(3, expected[i].input)], 0);
    }
    EXPECT_EQ(layer->weights[kernel_position(3, 13)], -128);
}

TEST(NetworkFile, FailedLoadKeepsTheLoadedNetwork) {
    RawNetwork raw = TestNetworks::zero_network();
    raw.transformerWeights[42] = 1234;
    raw.bias3 = 77;
    const std::string image = TestNetworks::network_file(raw);

    MemoryBuffer buffer(reinterpret_cast<const unsigned char*>(image.data()), image.size());
    std::istream fromMemory(&buffer);
    ASSERT_TRUE(load_network(fromMemory));
    EXPECT_EQ(LoadedNetwork.transformer->weights[0][42], 1234);

    std::istringstream shortFile(image.substr(0, image.size() - 1));
    EXPECT_FALSE(load_network(shortFile));
    EXPECT_EQ(LoadedNetwork.transformer->weights[0][42], 1234);
    EXPECT_EQ(LoadedNetwork.stack(0).output.bias, 77);
}

// A file image in memory serves its transformer in place when that lies on a
// 64-byte boundary and is copied otherwise; either way the network equals the
// one read from a stream, and a damaged image leaves the loaded one alone.
TEST(NetworkFile, InPlaceLoadMatchesTheStreamRead) {
    const RawNetwork& raw = uniform_network();
    const std::string description = "in place";
    const std::string image = TestNetworks::network_file(raw, description);
    const Network expected = TestNetworks::read_network_image(image);
    const std::size_t transformerAt = DescriptionOffset + description.size() + 4;
    const std::size_t alignedStart = (64 - transformerAt % 64) % 64;

    // The bytes must outlive the loaded network, which may still refer to them.
    static std::vector<unsigned char> storage;
    for (const std::size_t start : {alignedStart, alignedStart + 2}) {
        storage.assign(image.size() + 128, 0);
        const std::size_t base = (64 - reinterpret_cast<std::uintptr_t>(storage.data()) % 64) % 64 + start;
        std::copy(image.begin(), image.end(), storage.begin() + std::ptrdiff_t(base));
        const std::span<const unsigned char> bytes(storage.data() + base, image.size());

        EXPECT_FALSE(load_network_in_place(bytes.first(bytes.size() - 1))) << start;
        ASSERT_TRUE(load_network_in_place(bytes)) << start;
        const auto* parameters = reinterpret_cast<const unsigned char*>(LoadedNetwork.transformer.get());
        EXPECT_EQ(parameters == bytes.data() + transformerAt, start == alignedStart) << start;
        EXPECT_EQ(std::memcmp(parameters, expected.transformer.get(), sizeof(FeatureTransformer)), 0) << start;
        const LayerStack& layers = LoadedNetwork.stack(0);
        EXPECT_EQ(std::memcmp(layers.hidden1.simdWeights, expected.stack(0).hidden1.simdWeights,
                              sizeof layers.hidden1.simdWeights),
                  0);
        EXPECT_EQ(layers.hidden2.fixCount, expected.stack(0).hidden2.fixCount);
        EXPECT_EQ(layers.output.bias, expected.stack(0).output.bias);

        EXPECT_FALSE(load_network_in_place(bytes.first(transformerAt + 100))) << start;
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(LoadedNetwork.transformer.get()), parameters);
    }
}
