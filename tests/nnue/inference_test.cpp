#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "nnue/inference.h"
#include "nnue/kernel_paths.h"
#include "test_networks.h"

using namespace Eval::NNUE;
using TestNetworks::RawNetwork;
using TestNetworks::WeightStyle;

namespace {

struct alignas(32) Halves {
    int16_t us[HalfWidth];
    int16_t them[HalfWidth];
};

// A mix of clipped, in-range and saturated inputs; every fourth sample has
// all inputs at the top of the range, the case that overflows 16-bit lanes
// holding unfixed weights.
Halves random_halves(TestNetworks::Random& rng, int sample) {
    Halves h;
    for (int k = 0; k < HalfWidth; ++k) {
        h.us[k] = sample % 4 == 0 ? 127 : int16_t(rng.between(-300, 400));
        h.them[k] = sample % 4 == 0 ? int16_t(rng.between(127, 32767)) : int16_t(rng.between(-300, 400));
    }
    return h;
}

// Mostly clipped inputs, as a trained network's accumulators are: whole
// groups of four zeros, with a few live inputs scattered among them.
Halves sparse_halves(TestNetworks::Random& rng, int sample) {
    Halves h;
    const int liveOneIn = 2 + sample % 30;
    for (int16_t* half : {h.us, h.them})
        for (int k = 0; k < HalfWidth; ++k)
            half[k] = rng.between(0, liveOneIn) == 0 ? int16_t(rng.between(1, 400)) : int16_t(rng.between(-300, 0));
    return h;
}

} // namespace

TEST(Inference, OptimizedAndReferencePassesAgreeWithPlainArithmetic) {
    for (const auto style : {WeightStyle::Uniform, WeightStyle::Saturating}) {
        const RawNetwork raw = TestNetworks::random_network(21, style);
        const Network net = TestNetworks::read_network_image(TestNetworks::network_file(raw));
        ASSERT_TRUE(net.stacks);
        TestNetworks::Random rng(99);
        int distinctOutputs = 0, previous = 0;
        for (int sample = 0; sample < 8000; ++sample) {
            const Halves h = sample % 2 ? sparse_halves(rng, sample) : random_halves(rng, sample / 2);
            const int expected = TestNetworks::reference_value(raw, h.us, h.them);
            ASSERT_EQ(forward_pass_reference(net.stack(0), h.us, h.them), expected) << "sample " << sample;
            ASSERT_EQ(forward_pass(net.stack(0), h.us, h.them), expected) << "sample " << sample;
            for (const KernelPath& path : KernelPaths)
                ASSERT_EQ(path.forward(net.stack(0), h.us, h.them), expected) << path.name << ", sample " << sample;
            distinctOutputs += expected != previous;
            previous = expected;
        }
        // The samples exercise the network rather than sitting at one value.
        EXPECT_GT(distinctOutputs, 1000);
    }
}

// Every step by hand: 100 x 2 + 56 = 256, >> 6 = 4; 4 x 64 - 1 = 255, >> 6
// = 3; 3 x -100 = -300, / 16 = -18 (truncated, not floored). The second
// hidden sum, 127 x 100 - 20000, is negative and clipped to 0.
TEST(Inference, HandWorkedNetwork) {
    RawNetwork raw = TestNetworks::zero_network();
    raw.weights1[0 * TransformedWidth + 0] = 2;
    raw.biases1[0] = 56;
    raw.weights1[1 * TransformedWidth + 1] = 100;
    raw.biases1[1] = -20000;
    raw.weights2[0 * HiddenWidth + 0] = 64;
    raw.weights2[0 * HiddenWidth + 1] = 127;
    raw.biases2[0] = -1;
    raw.weights3[0] = -100;
    const Network net = TestNetworks::read_network_image(TestNetworks::network_file(raw));

    Halves h{};
    h.us[0] = 100;
    h.us[1] = 127;
    EXPECT_EQ(forward_pass_reference(net.stack(0), h.us, h.them), -18);
    EXPECT_EQ(forward_pass(net.stack(0), h.us, h.them), -18);
    // Swapping the halves changes the value: the side to move comes first.
    EXPECT_EQ(forward_pass(net.stack(0), h.them, h.us), 0);
    for (const KernelPath& path : KernelPaths) {
        EXPECT_EQ(path.forward(net.stack(0), h.us, h.them), -18) << path.name;
        EXPECT_EQ(path.forward(net.stack(0), h.them, h.us), 0) << path.name;
    }
}

// One input at a time lights up, at each of the 512 places, so a kernel
// that reads an input from the wrong place or adds a weight to the wrong
// output shows it.
TEST(Inference, EveryInputReachesItsOwnWeights) {
    const RawNetwork raw = TestNetworks::random_network(5, WeightStyle::Uniform);
    const Network net = TestNetworks::read_network_image(TestNetworks::network_file(raw));
    for (int input = 0; input < TransformedWidth; ++input) {
        Halves h{};
        (input < HalfWidth ? h.us : h.them)[input % HalfWidth] = int16_t(60 + input % 68);
        const int expected = TestNetworks::reference_value(raw, h.us, h.them);
        for (const KernelPath& path : KernelPaths)
            ASSERT_EQ(path.forward(net.stack(0), h.us, h.them), expected) << path.name << ", input " << input;
    }
}

// The vector kernels add the pairs of products of up to four groups of
// inputs in 16-bit lanes only while no lane can overflow: eight equal
// weights w share a lane of a four-group block, four a two-group one, so
// 127 x 8w must fit for four groups and 127 x 4w for two (w = 32, 33 and
// 64, 65 are the edges). All inputs at 127 give the largest sums.
TEST(Inference, SixteenBitLanesOnlyWhereTheyCannotOverflow) {
    const struct {
        int weight, blockGroups;
    } cases[] = {{32, 4}, {33, 2}, {64, 2}, {65, 1}, {-32, 4}, {-33, 2}, {-64, 2}, {-65, 1}, {127, 1}, {-128, 1}};
    for (const auto& c : cases) {
        RawNetwork raw = TestNetworks::zero_network();
        std::fill(raw.weights1.begin(), raw.weights1.end(), int8_t(c.weight));
        std::fill(raw.weights2.begin(), raw.weights2.end(), int8_t(c.weight > 0 ? 1 : -1));
        std::fill(raw.biases2.begin(), raw.biases2.end(), c.weight > 0 ? 0 : 127 * 64 * 32);
        std::fill(raw.weights3.begin(), raw.weights3.end(), int8_t(1));
        for (int out = 0; out < HiddenWidth; ++out)
            raw.biases1[out] = c.weight > 0 ? -(127 * c.weight * TransformedWidth) + 64 * (out + 1) : 0;
        const Network net = TestNetworks::read_network_image(TestNetworks::network_file(raw));
        EXPECT_EQ(net.stack(0).hidden1.simdBlockGroups, c.blockGroups) << c.weight;

        Halves h;
        std::fill(std::begin(h.us), std::end(h.us), int16_t(127));
        std::fill(std::begin(h.them), std::end(h.them), int16_t(127));
        const int expected = TestNetworks::reference_value(raw, h.us, h.them);
        EXPECT_NE(expected, 0) << c.weight;
        for (const KernelPath& path : KernelPaths)
            EXPECT_EQ(path.forward(net.stack(0), h.us, h.them), expected) << path.name << ", weight " << c.weight;
    }
}

// A fixed figure over a seeded network: the same on every build.
TEST(Inference, ChecksumIsTheSameOnEveryBuild) {
    const RawNetwork raw = TestNetworks::random_network(3, WeightStyle::Saturating);
    const Network net = TestNetworks::read_network_image(TestNetworks::network_file(raw));
    TestNetworks::Random rng(7);
    // Wraps around modulo 2^64 (unsigned, so without overflow).
    uint64_t checksum = 0;
    for (int sample = 0; sample < 500; ++sample) {
        const Halves h = random_halves(rng, sample);
        checksum = checksum * 31 + uint64_t(int64_t(forward_pass(net.stack(0), h.us, h.them)));
    }
    EXPECT_EQ(int64_t(checksum), -5773311213633627775);
}
