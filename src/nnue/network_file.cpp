#include "nnue/network_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <istream>
#include <limits>

namespace Eval::NNUE {

Network LoadedNetwork = make_zeroed_network();

namespace {

// The largest lane weight sum s whose extreme product sum 127 x s fits a
// signed 16-bit lane.
constexpr int MaxLaneWeightSum = 258;
// 127 x 258 = 32766 still fits below 32767, while 127 x 259 = 32893 does not. The bound serves
// negative sums too, as -32766 fits and -32893 is below -32768.
static_assert(MaxActivation * MaxLaneWeightSum <= std::numeric_limits<int16_t>::max());
static_assert(MaxActivation * (MaxLaneWeightSum + 1) > std::numeric_limits<int16_t>::max());

bool read_bytes(std::istream& in, void* destination, std::size_t count) {
    in.read(static_cast<char*>(destination), std::streamsize(count));
    return bool(in);
}

// Assembling by shifts gives the same value on hosts of either byte order: bytes 1, 2, 0, 0 give
// 513. The casts come before the shifts so that a high b[3] is not shifted into the sign bit of an
// int.
uint32_t decode_u32(const unsigned char* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool read_u32(std::istream& in, uint32_t& value) {
    unsigned char b[4];
    if (!read_bytes(in, b, sizeof b))
        return false;
    value = decode_u32(b);
    return true;
}

bool read_hash(std::istream& in, uint32_t expected) {
    uint32_t hash;
    return read_u32(in, hash) && hash == expected;
}

bool read_i32_array(std::istream& in, int32_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t v;
        if (!read_u32(in, v))
            return false;
        // Reinterprets the bits as two's complement, so 0xFFFFFFFF becomes -1.
        values[i] = int32_t(v);
    }
    return true;
}

// Little-endian 16-bit values land directly in place; only a big-endian
// host has to swap them afterwards.
bool read_i16_array(std::istream& in, int16_t* values, std::size_t count) {
    if (!read_bytes(in, values, count * sizeof(int16_t)))
        return false;
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t i = 0; i < count; ++i)
            values[i] = int16_t(uint16_t(uint16_t(values[i]) << 8 | uint16_t(values[i]) >> 8));
    return true;
}

// Running out of data in ignore sets only the end-of-file flag, which leaves the stream testing
// true; comparing gcount is what catches a description shorter than its stated length.
bool skip_description(std::istream& in, uint32_t length) {
    in.ignore(std::streamsize(length));
    return in && in.gcount() == std::streamsize(length);
}

// The header hash tells the form: how many layer stacks follow the
// transformer.
bool read_header(std::istream& in, int& layerStackCount) {
    uint32_t version, hash, descriptionLength;
    if (!read_u32(in, version) || !read_u32(in, hash) || !read_u32(in, descriptionLength))
        return false;
    layerStackCount = layer_stacks_of_hash(hash);
    return version == NetworkVersion && skip_description(in, descriptionLength) && layerStackCount > 0;
}

bool read_transformer_parameters(std::istream& in, FeatureTransformer& ft) {
    return read_i16_array(in, ft.biases, HalfWidth)
           && read_i16_array(in, &ft.weights[0][0], std::size_t(FeatureCount) * HalfWidth);
}

// The parameters have a reader of their own because load_network_in_place checks the hash itself
// and may then not copy them at all.
bool read_transformer(std::istream& in, FeatureTransformer& ft) {
    return read_hash(in, TransformerHash) && read_transformer_parameters(in, ft);
}

template <int Inputs>
bool read_hidden_layer(std::istream& in, HiddenLayer<Inputs>& layer) {
    int8_t fileOrder[HiddenLayer<Inputs>::WeightCount];
    if (!read_i32_array(in, layer.biases, HiddenWidth) || !read_bytes(in, fileOrder, sizeof fileOrder))
        return false;
    // Needs the biases already read, since it copies them into lane order along with the weights.
    arrange_hidden_layer(layer, fileOrder);
    return true;
}

bool read_layer_stack(std::istream& in, LayerStack& layers) {
    return read_hash(in, LayerStackHash) && read_hidden_layer(in, layers.hidden1)
           && read_hidden_layer(in, layers.hidden2) && read_i32_array(in, &layers.output.bias, 1)
           && read_bytes(in, layers.output.weights, sizeof layers.output.weights);
}

// Every stack the header announced, and nothing after the last.
bool read_layer_stacks(std::istream& in, Network& net) {
    for (int i = 0; i < net.layerStackCount; ++i)
        if (!read_layer_stack(in, net.stack(i)))
            return false;
    return in.peek() == std::istream::traits_type::eof();
}

// The largest block of 1, 2 or 4 groups whose 16-bit lanes stay in range
// for every input: a lane of a block holds, for one output, the pairs of
// weights at the same place in each group of the block.
template <int Inputs>
int simd_block_groups(const HiddenLayer<Inputs>& layer) {
    for (const int groups : {4, 2}) {
        bool fits = true;
        for (int first = 0; first < Inputs / 4; first += groups)
            for (int lane = 0; lane < HiddenWidth; ++lane)
                for (int pair = 0; pair < 2; ++pair) {
                    // Inputs are never negative, so a lane peaks when the weights of one sign meet
                    // 127 and the others meet 0. The signs are therefore summed apart: 100, 100,
                    // 100 and -50 total 250 but can reach 127 x 300, which does not fit.
                    int negativeSum = 0, positiveSum = 0;
                    for (int g = first; g < first + groups; ++g)
                        for (int k = 2 * pair; k < 2 * pair + 2; ++k) {
                            const int w = layer.simdWeights[simd_position(lane, 4 * g + k)];
                            (w < 0 ? negativeSum : positiveSum) += w;
                        }
                    fits = fits && -negativeSum <= MaxLaneWeightSum && positiveSum <= MaxLaneWeightSum;
                }
        if (fits)
            return groups;
    }
    // A single group needs no test: its lane holds two weights, at most 2 x 128 = 256 in
    // magnitude, which is within 258.
    return 1;
}

} // namespace

template <int Inputs>
void build_saturation_fixes(HiddenLayer<Inputs>& layer) {
    // Expects complete weights. A second run on the same layer would discard the earlier entries
    // while their weights stay zero, so the weights must be filled in again first.
    layer.fixCount = 0;
    for (int base = 0; base < Inputs; base += 16)
        for (int out = 0; out < HiddenWidth; ++out)
            for (int half = 0; half < 2; ++half) {
                // The eight inputs whose products share this output's lane.
                int inputs[8];
                int negativeSum = 0, positiveSum = 0;
                for (int k = 0; k < 8; ++k) {
                    // For half 0 this gives base + 0, 1, 4, 5, 8, 9, 12, 13, and for half 1 the
                    // pairs between them: base + 2, 3, 6, 7 and so on.
                    inputs[k] = base + 2 * half + 4 * (k / 2) + k % 2;
                    const int w = layer.weights[kernel_position(out, inputs[k])];
                    (w < 0 ? negativeSum : positiveSum) += w;
                }
                for (const int sign : {-1, 1}) {
                    int& sum = sign < 0 ? negativeSum : positiveSum;
                    // Moves out the largest weight of this sign until the rest fits, which keeps
                    // the list short. With 127, 127 and 100 the sum 354 is too big; taking the
                    // first 127 leaves 227 and the loop ends. A sum over the limit implies a
                    // nonzero weight of that sign, so each pass finds one to remove.
                    while (sign * sum > MaxLaneWeightSum) {
                        int pick = 0, best = 0;
                        for (int k = 0; k < 8; ++k) {
                            const int w = sign * layer.weights[kernel_position(out, inputs[k])];
                            if (w > best)
                                best = w, pick = k;
                        }
                        int8_t& stored = layer.weights[kernel_position(out, inputs[pick])];
                        sum -= stored;
                        layer.fixes[layer.fixCount++] = {uint16_t(out), uint16_t(inputs[pick]), stored};
                        stored = 0;
                    }
                }
            }
    // The entries were produced block by block and output by output. A weight is moved at most
    // once, so no two entries compare equal and the order is fully determined.
    std::sort(layer.fixes, layer.fixes + layer.fixCount, [](const SaturationFix& a, const SaturationFix& b) {
        return a.input != b.input ? a.input < b.input : a.output < b.output;
    });
}

// The template's body is visible only here, so these instantiations are what callers elsewhere
// link against; another layer width needs its own line.
template void build_saturation_fixes(HiddenLayer<TransformedWidth>&);
template void build_saturation_fixes(HiddenLayer<HiddenWidth>&);

template <int Inputs>
void arrange_hidden_layer(HiddenLayer<Inputs>& layer, const int8_t* fileOrder) {
    // Only the first layer reads the transform's byte order.
    auto input_of = [](int position) {
        return Inputs == TransformedWidth ? simd_transformed_input_of(position) : position;
    };
    for (int lane = 0; lane < HiddenWidth; ++lane) {
        const int out = simd_output_of(lane);
        layer.simdBiases[lane] = layer.biases[out];
        for (int position = 0; position < Inputs; ++position)
            layer.simdWeights[simd_position(lane, position)] = fileOrder[out * Inputs + input_of(position)];
    }
    // Reads the finished simdWeights, so it has to follow the loop above. That copy keeps every
    // weight, because the fix list is taken out of layer.weights alone.
    layer.simdBlockGroups = simd_block_groups(layer);
    for (int out = 0; out < HiddenWidth; ++out)
        for (int input = 0; input < Inputs; ++input)
            layer.weights[kernel_position(out, input)] = fileOrder[out * Inputs + input];
    build_saturation_fixes(layer);
}

template void arrange_hidden_layer(HiddenLayer<TransformedWidth>&, const int8_t*);
template void arrange_hidden_layer(HiddenLayer<HiddenWidth>&, const int8_t*);

Network make_zeroed_network() { return {allocate_transformer(), allocate_layer_stacks()}; }

bool read_network(std::istream& in, Network& net) {
    if (!net.transformer || !net.stacks)
        return false;
    return read_header(in, net.layerStackCount) && read_transformer(in, *net.transformer) && read_layer_stacks(in, net);
}

bool load_network(std::istream& in) {
    Network fresh = make_zeroed_network();
    if (!read_network(in, fresh))
        return false;
    // Releases the previous network's storage, so nothing may still be reading through its
    // pointers at this point.
    LoadedNetwork = std::move(fresh);
    return true;
}

bool load_network_in_place(std::span<const unsigned char> bytes) {
    MemoryBuffer buffer(bytes.data(), bytes.size());
    std::istream in(&buffer);
    Network fresh{TransformerStorage(), allocate_layer_stacks()};
    if (!fresh.stacks || !read_header(in, fresh.layerStackCount) || !read_hash(in, TransformerHash))
        return false;

    // The file holds the transformer exactly as the record lays it out, in
    // little-endian order: aligned bytes serve as they stand.
    const unsigned char* parameters = bytes.data() + buffer.position();
    const bool usable = std::endian::native == std::endian::little
                        && reinterpret_cast<std::uintptr_t>(parameters) % alignof(FeatureTransformer) == 0
                        && bytes.size() - buffer.position() >= sizeof(FeatureTransformer);
    if (usable) {
        fresh.transformer = borrow_transformer(reinterpret_cast<const FeatureTransformer*>(parameters));
        buffer.skip(sizeof(FeatureTransformer));
    } else {
        fresh.transformer = allocate_transformer();
        if (!fresh.transformer || !read_transformer_parameters(in, *fresh.transformer))
            return false;
    }
    if (!read_layer_stacks(in, fresh))
        return false;
    LoadedNetwork = std::move(fresh);
    return true;
}

MemoryBuffer::MemoryBuffer(const unsigned char* data, std::size_t size) {
    // The get area is only ever read: putting back a different character
    // fails instead of writing.
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    // With no underflow override, the stream reports end of file once this area is used up, which
    // the closing peek in load_network_in_place relies on.
    setg(begin, begin, begin + size);
}

void MemoryBuffer::skip(std::size_t count) {
    const std::size_t left = std::size_t(egptr() - gptr());
    // Clamped so the read pointer cannot pass the end: skipping 8 with 5 bytes left moves 5.
    const std::size_t step = count < left ? count : left;
    setg(eback(), gptr() + step, egptr());
}

} // namespace Eval::NNUE
