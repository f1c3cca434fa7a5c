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

// Each call reads into a fresh zeroed network, so one damaged image cannot influence the verdict
// on the next.
bool reads(const std::string& image) {
    Network net = make_zeroed_network();
    std::istringstream in(image);
    return read_network(in, net);
}

// Writes the low byte first, the order the image builder uses: 0x100 becomes 00 01 00 00. The
// length stays the same, so offset + 4 must lie within the image.
void overwrite_u32(std::string& image, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[offset + i] = char(value >> (8 * i));
}

// Version, header hash and description length take 4 bytes each, so the text starts at byte 12.
constexpr std::size_t DescriptionOffset = 12;

// Eight stacks of both weight styles, each with an output bias of its own.
const std::vector<TestNetworks::RawLayerStack>& distinct_stacks() {
    static const std::vector<TestNetworks::RawLayerStack> stacks = [] {
        std::vector<TestNetworks::RawLayerStack> list;
        for (int i = 0; i < LayerStackCount; ++i) {
            const auto style = i % 2 ? TestNetworks::WeightStyle::Saturating : TestNetworks::WeightStyle::Uniform;
            list.push_back(TestNetworks::random_layer_stack(100 + i, style));
            list.back().bias3 = 1000 * (i + 1);
        }
        return list;
    }();
    return stacks;
}

// A single-stack network of `stack`: what the reader makes of the section
// on its own.
Network read_alone(const TestNetworks::RawLayerStack& stack) {
    RawNetwork single = TestNetworks::zero_network();
    static_cast<TestNetworks::RawLayerStack&>(single) = stack;
    return TestNetworks::read_network_image(TestNetworks::network_file(single));
}

// Member by member: padding, and the fix list past its count, hold no data.
template <int Inputs>
bool same_layer(const HiddenLayer<Inputs>& a, const HiddenLayer<Inputs>& b) {
    auto same_bytes = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    if (!same_bytes(a.biases, b.biases) || !same_bytes(a.weights, b.weights) || !same_bytes(a.simdBiases, b.simdBiases)
        || !same_bytes(a.simdWeights, b.simdWeights) || a.simdBlockGroups != b.simdBlockGroups
        || a.fixCount != b.fixCount)
        return false;
    for (int i = 0; i < a.fixCount; ++i)
        if (a.fixes[i].output != b.fixes[i].output || a.fixes[i].input != b.fixes[i].input
            || a.fixes[i].weight != b.fixes[i].weight)
            return false;
    return true;
}

bool same_stack(const LayerStack& a, const LayerStack& b) {
    return same_layer(a.hidden1, b.hidden1) && same_layer(a.hidden2, b.hidden2) && a.output.bias == b.output.bias
           && std::memcmp(a.output.weights, b.output.weights, sizeof a.output.weights) == 0;
}

} // namespace

TEST(NetworkFile, ChecksRejectDamagedFiles) {
    const std::string description = "abc";
    const std::string valid = TestNetworks::network_file(uniform_network(), description);
    // The damage offsets rest on this layout. With three characters of text the transformer hash
    // sits at 12 + 3 = 15 and the transformer itself at 19.
    ASSERT_EQ(valid.size(), NetworkFileBaseSize + description.size());
    const std::size_t transformerHashAt = DescriptionOffset + description.size();
    const std::size_t layerHashAt = transformerHashAt + 4 + sizeof(FeatureTransformer);

    // The two section hash cases write the hash of the other section, so accepting any known hash
    // is not enough to pass. The header-only case keeps 15 bytes and ends right where the
    // transformer hash should begin.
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
    // Unless the undamaged image is accepted, the rejections below could have another cause than
    // the damage.
    EXPECT_TRUE(reads(valid));
    for (const auto& c : cases) {
        std::string damaged = valid;
        c.damage(damaged);
        EXPECT_FALSE(reads(damaged)) << c.name;
    }
}

TEST(NetworkFile, AcceptsAnyDescription) {
    // The third text needs its explicit length, because a plain C string would end at the leading
    // zero byte.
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
    // Listed by input, not in the order of removal. Of the three weights of 100 the one at input 8
    // stays, since 127 * 350 is still too large but 127 * 250 = 31750 fits.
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
// 64-byte boundary and is copied otherwise; either way the network, of either
// form, equals the one read from a stream, and a damaged image leaves the
// loaded one alone.
TEST(NetworkFile, InPlaceLoadMatchesTheStreamRead) {
    const RawNetwork& raw = uniform_network();
    const std::string description = "in place";
    const std::string images[] = {TestNetworks::network_file(raw, description),
                                  TestNetworks::bucketed_network_file(raw, distinct_stacks(), description)};
    const std::size_t transformerAt = DescriptionOffset + description.size() + 4;
    const std::size_t alignedStart = (64 - transformerAt % 64) % 64;

    // The bytes must outlive the loaded network, which may still refer to them.
    static std::vector<unsigned char> storage[std::size(images)];
    for (std::size_t form = 0; form < std::size(images); ++form) {
        const std::string& image = images[form];
        const Network expected = TestNetworks::read_network_image(image);
        for (const std::size_t start : {alignedStart, alignedStart + 2}) {
            SCOPED_TRACE(testing::Message() << "form " << form << ", start " << start);
            storage[form].assign(image.size() + 128, 0);
            const std::size_t base = (64 - reinterpret_cast<std::uintptr_t>(storage[form].data()) % 64) % 64 + start;
            std::copy(image.begin(), image.end(), storage[form].begin() + std::ptrdiff_t(base));
            const std::span<const unsigned char> bytes(storage[form].data() + base, image.size());

            EXPECT_FALSE(load_network_in_place(bytes.first(bytes.size() - 1)));
            ASSERT_TRUE(load_network_in_place(bytes));
            const auto* parameters = reinterpret_cast<const unsigned char*>(LoadedNetwork.transformer.get());
            EXPECT_EQ(parameters == bytes.data() + transformerAt, start == alignedStart);
            EXPECT_EQ(std::memcmp(parameters, expected.transformer.get(), sizeof(FeatureTransformer)), 0);
            ASSERT_EQ(LoadedNetwork.layerStackCount, expected.layerStackCount);
            for (int i = 0; i < expected.layerStackCount; ++i)
                EXPECT_TRUE(same_stack(LoadedNetwork.stack(i), expected.stack(i))) << "stack " << i;

            EXPECT_FALSE(load_network_in_place(bytes.first(transformerAt + 100)));
            EXPECT_EQ(reinterpret_cast<const unsigned char*>(LoadedNetwork.transformer.get()), parameters);
        }
    }
}

// Every section lands in its own stack, in file order, laid out exactly as
// the same section read from a single-stack file; the piece count picks the
// stack of its band, four pieces to a band.
TEST(NetworkFile, BucketedFileLoadsEveryStackInOrder) {
    const std::string description = "eight";
    const std::string image = TestNetworks::bucketed_network_file(uniform_network(), distinct_stacks(), description);
    ASSERT_EQ(image.size(), BucketedNetworkFileBaseSize + description.size());
    const Network net = TestNetworks::read_network_image(image);
    ASSERT_EQ(net.layerStackCount, LayerStackCount);
    EXPECT_EQ(net.transformer->weights[1234][56], uniform_network().transformerWeights[1234 * HalfWidth + 56]);
    for (int i = 0; i < LayerStackCount; ++i) {
        EXPECT_EQ(net.stack(i).output.bias, 1000 * (i + 1)) << i;
        EXPECT_TRUE(same_stack(net.stack(i), read_alone(distinct_stacks()[i]).stack(0))) << i;
    }

    const struct {
        int pieces, stack;
    } bands[] = {{2, 0},  {4, 0},  {5, 1},  {8, 1},  {9, 2},  {12, 2}, {13, 3}, {16, 3},
                 {17, 4}, {20, 4}, {21, 5}, {24, 5}, {25, 6}, {28, 6}, {29, 7}, {32, 7}};
    const Network single = TestNetworks::read_network_image(TestNetworks::network_file(uniform_network()));
    EXPECT_EQ(single.layerStackCount, 1);
    for (const auto& b : bands) {
        EXPECT_EQ(&net.layer_stack(b.pieces), &net.stack(b.stack)) << b.pieces;
        EXPECT_EQ(&single.layer_stack(b.pieces), &single.stack(0)) << b.pieces;
    }
}

// Anything but exactly the announced stacks is refused by every reader, and
// leaves the loaded network as it was.
TEST(NetworkFile, MalformedBucketedFilesAreRejected) {
    const RawNetwork& raw = uniform_network();
    const std::string valid = TestNetworks::bucketed_network_file(raw, distinct_stacks(), "");
    const std::size_t stacksAt = DescriptionOffset + 4 + sizeof(FeatureTransformer);
    auto stacks_of = [](int count) {
        std::vector<TestNetworks::RawLayerStack> list;
        for (int i = 0; i < count; ++i)
            list.push_back(distinct_stacks()[i % LayerStackCount]);
        return list;
    };
    std::string singleHash = valid, bucketedHashOneStack = TestNetworks::network_file(raw, "");
    overwrite_u32(singleHash, 4, NetworkHash);
    overwrite_u32(bucketedHashOneStack, 4, BucketedNetworkHash);
    std::string lastStackHash = valid;
    overwrite_u32(lastStackHash, stacksAt + 7 * LayerStackFileSize, TransformerHash);

    const struct {
        const char* name;
        std::string image;
    } cases[] = {
        {"seven stacks", TestNetworks::bucketed_network_file(raw, stacks_of(7), "")},
        {"nine stacks", TestNetworks::bucketed_network_file(raw, stacks_of(9), "")},
        {"last byte missing", valid.substr(0, valid.size() - 1)},
        {"cut inside the fifth stack", valid.substr(0, stacksAt + 4 * LayerStackFileSize + 1000)},
        {"one trailing byte", valid + '\0'},
        {"single-stack hash, eight stacks", singleHash},
        {"bucketed hash, one stack", bucketedHashOneStack},
        {"wrong hash of the last stack", lastStackHash},
    };

    std::istringstream good(valid);
    ASSERT_TRUE(load_network(good));
    EXPECT_TRUE(reads(valid));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(reads(c.image));
        std::istringstream in(c.image);
        EXPECT_FALSE(load_network(in));
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.image.data());
        EXPECT_FALSE(load_network_in_place({bytes, c.image.size()}));
        EXPECT_EQ(LoadedNetwork.layerStackCount, LayerStackCount);
        EXPECT_EQ(LoadedNetwork.stack(7).output.bias, 8000);
    }
}
