// Network files with seeded random weights for the tests, and a plain
// forward pass computed from the weights as the file holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"
#include "nnue/network_file.h"

class Position;

namespace TestNetworks {

// Deterministic on every build, so figures can be compared across builds.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in lo..hi, both included.
    int between(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }

private:
    uint64_t state;
};

enum class WeightStyle {
    Uniform,    // hidden weights uniform over -128..127
    Saturating, // lanes of large same-sign weights: 16-bit lane sums overflow without the fix lists
};

// Parameters in file order; hidden weights are output-major.
struct RawLayerStack {
    std::vector<int32_t> biases1, biases2;
    std::vector<int8_t> weights1, weights2, weights3;
    int32_t bias3 = 0;
};

// The transformer and one layer stack: a whole single-stack network, or the
// transformer of a bucketed one (see bucketed_network_file).
struct RawNetwork : RawLayerStack {
    std::vector<int16_t> transformerBiases, transformerWeights;
};

RawNetwork zero_network();
RawNetwork random_network(uint64_t seed, WeightStyle style);
RawLayerStack random_layer_stack(uint64_t seed, WeightStyle style);

std::string network_file(const RawNetwork& raw, const std::string& description = "test network");

// The bucketed form: the header and transformer of `raw` (its own stack is
// not written), then one section per entry of `stacks`. Any number of stacks
// is written, so that files with too few or too many can be made.
std::string bucketed_network_file(const RawNetwork& raw, const std::vector<RawLayerStack>& stacks,
                                  const std::string& description = "bucketed test network");

// Reads a file image into fresh storage; fails the calling test if it does
// not load.
Eval::NNUE::Network read_network_image(const std::string& image);

// The forward pass straight from the file-order weights.
int reference_value(const RawLayerStack& stack, const int16_t* us, const int16_t* them);

// A seeded uniform network made the process's loaded network (as if read
// from a file named `name`); the raw weights it came from stay available.
// Sets nnueEnabled. Built once per process.
const RawNetwork& install_test_network(const std::string& name = "test.nnue");

// Biases plus the rows of `features`, in 16-bit wrap-around arithmetic.
void reference_accumulator(const RawNetwork& raw, const std::vector<uint32_t>& features, int16_t* out);

// Both perspectives' accumulators of a board, summed from the raw weights.
struct ReferenceValues {
    int16_t values[ColorCount][Eval::NNUE::HalfWidth];
};
ReferenceValues reference_accumulators(const RawNetwork& raw, const Position& pos);

// The network's value of pos for its side to move, from the raw weights:
// raw's transformer, then `stack` (raw's own unless given).
int reference_position_value(const RawNetwork& raw, const Position& pos);
int reference_position_value(const RawNetwork& raw, const RawLayerStack& stack, const Position& pos);

} // namespace TestNetworks
