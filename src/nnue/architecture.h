// Shape of the network and the in-memory layout of its parameters.
//
// The feature transformer maps HalfKP features to two 256-wide halves; a
// layer stack is 512 -> 32 -> 32 -> 1 with clipped ReLU between layers. A
// network has one layer stack, or one for each of eight bands of material
// (the bucketed form), chosen by the number of pieces on the board.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Eval::NNUE {

constexpr int FeatureCount = 41024;   // 64 king squares x 641
constexpr int HalfWidth = 256;        // accumulator elements per perspective
constexpr int TransformedWidth = 512; // both halves, side to move first
constexpr int HiddenWidth = 32;       // outputs of both hidden layers
constexpr int ActivationShift = 6;    // hidden sums are scaled down by 64
constexpr int OutputDivisor = 16;     // final output scale
constexpr int MaxActivation = 127;

constexpr uint32_t NetworkVersion = 0x7AF32F16;
constexpr uint32_t TransformerHash = 0x5D69D7B8;
constexpr uint32_t LayerStackHash = 0x63337156;
constexpr uint32_t NetworkHash = TransformerHash ^ LayerStackHash;
static_assert(NetworkHash == 0x3E5AA6EE);

// The bucketed form: the same transformer, then LayerStackCount layer
// stacks, each section opening with LayerStackHash like the single one.
constexpr int LayerStackCount = 8;
constexpr uint32_t BucketedNetworkHash = NetworkHash ^ 0x0B0C4E75;

// The layer stacks a file announces by its header hash; 0 for a hash of
// neither form.
constexpr int layer_stacks_of_hash(uint32_t hash) {
    return hash == NetworkHash ? 1 : hash == BucketedNetworkHash ? LayerStackCount : 0;
}

// The layer stack a bucketed network uses for a board with `pieceCount`
// pieces, kings included (2 to 32): four more pieces, the next stack.
constexpr int layer_stack_index(int pieceCount) { return (pieceCount - 1) / 4; }
static_assert(layer_stack_index(2) == 0 && layer_stack_index(32) == LayerStackCount - 1);

constexpr const char* DefaultNetworkName = "nn-62ef826d1a6d.nnue";

struct FeatureTransformer {
    alignas(64) int16_t biases[HalfWidth];
    // Feature-major: row f holds the 256 weights of feature f.
    alignas(64) int16_t weights[FeatureCount][HalfWidth];
};
static_assert(sizeof(FeatureTransformer) == 21'004'800);
static_assert(sizeof(FeatureTransformer::biases) % 64 == 0 && HalfWidth * sizeof(int16_t) % 32 == 0,
              "every weight row must start on a 32-byte boundary");

// A hidden-layer weight moved out of the 16-bit kernel lanes; the forward
// pass adds input[input] x weight to sum[output] after the kernel.
struct SaturationFix {
    uint16_t output;
    uint16_t input;
    int8_t weight;
};

template <int Inputs>
struct HiddenLayer {
    static constexpr int InputCount = Inputs;
    static constexpr int WeightCount = HiddenWidth * Inputs;
    // At most 6 of the 8 weights sharing a lane ever need to move.
    static constexpr int FixCapacity = WeightCount * 3 / 4;
    static_assert(Inputs % 16 == 0, "the kernel works on blocks of 16 inputs");

    alignas(64) int32_t biases[HiddenWidth];
    // Kernel layout: see kernel_position.
    alignas(64) int8_t weights[WeightCount];
    alignas(64) SaturationFix fixes[FixCapacity];
    int32_t fixCount;

    // The same parameters for the vector kernels, which widen every group's
    // products to 32 bits and so need no fix list: biases by sum lane,
    // weights at simd_position.
    alignas(64) int32_t simdBiases[HiddenWidth];
    alignas(64) int8_t simdWeights[WeightCount];
    // How many consecutive groups of four inputs (1, 2 or 4) may add their
    // pairs of products in one 16-bit lane: the most for which no lane's
    // positive or negative products can exceed the lane.
    int32_t simdBlockGroups;
};

// Where the weight of (output, input) lives in a hidden layer: for each
// group of four consecutive inputs, the four weights of output 0, then the
// four of output 1, and so on, so one group of every output is 128 bytes.
constexpr int kernel_position(int output, int input) { return (input / 4) * HiddenWidth * 4 + output * 4 + input % 4; }

// The vector kernels' layout. A hidden layer keeps its 32 sums in 32-bit
// lanes ordered so that the saturating packs of the activation put output
// simd_output_of(lane) in byte `lane`; the first layer reads its inputs in
// the byte order the packs of the transform give. For each group of four
// inputs (in that order) the 128 bytes hold, lane by lane, the weights of
// the lane's output for the four inputs.
constexpr int simd_output_of(int lane) { return 16 * (lane % 8 / 4) + 4 * (lane / 8) + lane % 4; }

// Transformed input at byte `position` of the first layer's input: in each
// block of 32, the second and third runs of eight trade places.
constexpr int simd_transformed_input_of(int position) {
    constexpr int RunOrder[4] = {0, 2, 1, 3};
    return position / 32 * 32 + RunOrder[position % 32 / 8] * 8 + position % 8;
}

constexpr int simd_position(int lane, int inputPosition) {
    return inputPosition / 4 * 128 + lane * 4 + inputPosition % 4;
}

struct OutputLayer {
    alignas(64) int32_t bias;
    alignas(64) int8_t weights[HiddenWidth];
};

struct LayerStack {
    HiddenLayer<TransformedWidth> hidden1;
    HiddenLayer<HiddenWidth> hidden2;
    OutputLayer output;
};
static_assert(alignof(LayerStack) == 64);

// Bytes of a network file with one layer stack, without its description,
// and what each further stack of the bucketed form adds.
constexpr std::size_t NetworkFileBaseSize = 21'022'520;
constexpr std::size_t LayerStackFileSize = 4 + (HiddenWidth * 4 + HiddenWidth * TransformedWidth)
                                           + (HiddenWidth * 4 + HiddenWidth * HiddenWidth) + (4 + HiddenWidth);
static_assert(NetworkFileBaseSize
              == 12 + 4 + 2 * (HalfWidth + std::size_t(FeatureCount) * HalfWidth) + LayerStackFileSize);
constexpr std::size_t BucketedNetworkFileBaseSize = NetworkFileBaseSize + (LayerStackCount - 1) * LayerStackFileSize;

} // namespace Eval::NNUE
