#include "trainer/network_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

#include "nnue/architecture.h"
#include "nnue/feature_transformer.h"
#include "nnue/inference.h"
#include "trainer/sample.h"

namespace Training {

using namespace Eval::NNUE;

const std::string ArchitectureDescription =
    "Features=HalfKP(Friend)[41024->256x2],Network=AffineTransform[1<-32](ClippedReLU[32](AffineTransform[32<-32]("
    "ClippedReLU[32](AffineTransform[32<-512](InputSlice[512(0:512)])))))";
const std::string BucketedArchitectureDescription =
    ArchitectureDescription + ",LayerStacks=8 by piece count ((pieces - 1) / 4)";

namespace {

// Rounds halves away from zero and adds the offset after rounding, so the offset shifts the
// integer by an exact amount.
template <typename Int>
Int quantise(float value, float scale, float offset = 0) {
    // Double, because a float cannot hold every 32-bit integer.
    const double q = std::round(double(value) * scale) + offset;
    // Saturates instead of wrapping: an 8-bit weight of 2.0 gives 128 and is stored as 127.
    return Int(std::clamp(q, double(std::numeric_limits<Int>::min()), double(std::numeric_limits<Int>::max())));
}

// Collects bytes in memory and passes them on in large blocks. There is no destructor to empty the
// buffer, so the user must call drain() after the last put.
class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::ostream& out) : out(out) {}
    template <typename Int>
    void put(Int value) {
        // Unsigned, so the shift brings in zeros. An int16_t of -2 becomes 0xFFFE and goes out as
        // FE, FF.
        auto u = static_cast<std::make_unsigned_t<Int>>(value);
        for (std::size_t i = 0; i < sizeof(Int); ++i, u = decltype(u)(u >> 8))
            bytes.push_back(char(u & 0xFF));
        if (bytes.size() >= (1 << 16))
            drain();
    }
    void put(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    void drain() {
        out.write(bytes.data(), std::streamsize(bytes.size()));
        bytes.clear();
    }

private:
    std::ostream& out;
    std::vector<char> bytes;
};

// The floor of the integer activation shift, made a rounding by half a step
// (32 of the 64) in every hidden bias, so the integer activations follow
// the float ones without a downward drift.
constexpr float HiddenBiasRounding = WeightScale / 2;

// Biases first, then weights. With 32 outputs, the weight from input 3 to output 5 is read from
// index 3 x 32 + 5 = 101. A bias of 0.5 is stored as 0.5 x 8128 + 32 = 4096.
void write_layer(LittleEndianWriter& w, const float* weights, const float* biases, int inputs, int outputs) {
    for (int out = 0; out < outputs; ++out)
        w.put(quantise<int32_t>(biases[out], TransformScale * WeightScale, HiddenBiasRounding));
    // The file has the weights output-major, the model input-major.
    for (int out = 0; out < outputs; ++out)
        for (int in = 0; in < inputs; ++in)
            w.put(quantise<int8_t>(weights[std::size_t(in) * outputs + out], WeightScale));
}

class LittleEndianReader {
public:
    explicit LittleEndianReader(std::istream& in) : in(in) {}
    template <typename Int>
    Int get() {
        // Zeroed so that a short read yields defined values. The caller learns of the failure only
        // through ok().
        unsigned char bytes[sizeof(Int)] = {};
        in.read(reinterpret_cast<char*>(bytes), sizeof(Int));
        std::make_unsigned_t<Int> u = 0;
        // From the last byte down, so the first byte in the stream ends up lowest.
        for (std::size_t i = sizeof(Int); i-- > 0;)
            u = decltype(u)((u << 8) | bytes[i]);
        return static_cast<Int>(u);
    }
    bool ok() const { return bool(in); }

private:
    std::istream& in;
};

// Takes the half step off each bias again: 4096 becomes (4096 - 32) / 8128 = 0.5. Reading goes on
// after a failure, and the final stream state reports it.
bool read_layer(LittleEndianReader& r, float* weights, float* biases, int inputs, int outputs) {
    for (int out = 0; out < outputs; ++out)
        biases[out] = (float(r.get<int32_t>()) - HiddenBiasRounding) / (TransformScale * WeightScale);
    for (int out = 0; out < outputs; ++out)
        for (int in = 0; in < inputs; ++in)
            weights[std::size_t(in) * outputs + out] = float(r.get<int8_t>()) / WeightScale;
    return r.ok();
}

int layer_stacks_of(LittleEndianReader& r) {
    if (r.get<uint32_t>() != NetworkVersion)
        return 0;
    const uint32_t hash = r.get<uint32_t>();
    return r.ok() ? layer_stacks_of_hash(hash) : 0;
}

} // namespace

int network_layer_stacks(std::istream& in) {
    LittleEndianReader r(in);
    return layer_stacks_of(r);
}

bool import_network(std::istream& in, Model& model) {
    if (!model.shape.is_engine_shape())
        return false;
    LittleEndianReader r(in);
    const int fileStacks = layer_stacks_of(r);
    // A network of one stack may start a bucketed model: every stack begins as its copy.
    if (fileStacks == 0 || (fileStacks != model.shape.stacks && fileStacks != 1))
        return false;
    const uint32_t descriptionSize = r.get<uint32_t>();
    if (!r.ok() || descriptionSize > (1 << 16))
        return false;
    in.ignore(descriptionSize);
    if (r.get<uint32_t>() != TransformerHash)
        return false;
    const DenseLayout& l = model.layout;
    float* dense = model.dense.data();
    for (int k = 0; k < HalfWidth; ++k)
        dense[l.inputBias + k] = float(r.get<int16_t>()) / TransformScale;
    for (int f = 0; f < FeatureCount; ++f) {
        float* row = model.input_row(f);
        for (int k = 0; k < HalfWidth; ++k)
            row[k] = float(r.get<int16_t>()) / TransformScale;
    }
    std::fill(model.inputWeights.begin() + std::ptrdiff_t(FeatureCount) * HalfWidth, model.inputWeights.end(), 0.0f);
    for (int stack = 0; stack < fileStacks; ++stack) {
        float* const stackDense = dense + l.stack_offset(stack);
        if (r.get<uint32_t>() != LayerStackHash
            || !read_layer(r, stackDense + l.weights1, stackDense + l.bias1, TransformedWidth, HiddenWidth)
            || !read_layer(r, stackDense + l.weights2, stackDense + l.bias2, HiddenWidth, HiddenWidth))
            return false;
        stackDense[l.outputBias] = float(r.get<int32_t>()) / (TransformScale * WeightScale);
        for (int in = 0; in < HiddenWidth; ++in)
            stackDense[l.outputWeights + in] = float(r.get<int8_t>()) / WeightScale;
    }
    // The file must end here.
    if (!r.ok() || in.peek() != std::char_traits<char>::eof())
        return false;
    if (fileStacks != model.shape.stacks)
        model.copy_first_stack();
    model.sync_forward_dense();
    return true;
}

bool write_network(const Model& model, std::ostream& out) {
    if (!model.shape.is_engine_shape())
        return false;
    const DenseLayout& l = model.layout;
    const float* dense = model.dense.data();
    LittleEndianWriter w(out);

    const bool bucketed = model.shape.stacks > 1;
    const std::string& description = bucketed ? BucketedArchitectureDescription : ArchitectureDescription;
    w.put(NetworkVersion);
    w.put(bucketed ? BucketedNetworkHash : NetworkHash);
    w.put(uint32_t(description.size()));
    w.put(description);

    w.put(TransformerHash);
    for (int k = 0; k < HalfWidth; ++k)
        w.put(quantise<int16_t>(dense[l.inputBias + k], TransformScale));
    for (int f = 0; f < FeatureCount; ++f) {
        // Index 0 of each king bucket is no feature.
        const bool used = f % KingBucketSize != 0;
        const float* row = model.input_row(f);
        const float* factor = used ? model.input_row(factor_row(uint32_t(f))) : nullptr;
        for (int k = 0; k < HalfWidth; ++k)
            w.put(used ? quantise<int16_t>(row[k] + factor[k], TransformScale) : int16_t(0));
    }

    for (int stack = 0; stack < model.shape.stacks; ++stack) {
        const float* const stackDense = dense + l.stack_offset(stack);
        w.put(LayerStackHash);
        write_layer(w, stackDense + l.weights1, stackDense + l.bias1, TransformedWidth, HiddenWidth);
        write_layer(w, stackDense + l.weights2, stackDense + l.bias2, HiddenWidth, HiddenWidth);
        w.put(quantise<int32_t>(stackDense[l.outputBias], TransformScale * WeightScale));
        for (int in = 0; in < HiddenWidth; ++in)
            w.put(quantise<int8_t>(stackDense[l.outputWeights + in], WeightScale));
    }
    w.drain();
    return bool(out);
}

void refresh_halves(const Network& net, const RecordBoard& board, int16_t (&halves)[2][HalfWidth]) {
    FeatureIndexList lists[2];
    perspective_features(board, lists);
    for (int slot = 0; slot < 2; ++slot)
        refresh_accumulator(*net.transformer, lists[slot], halves[slot]);
}

Value engine_network_value(const Network& net, const RecordBoard& board) {
    alignas(64) int16_t halves[2][HalfWidth];
    refresh_halves(net, board, halves);
    return forward_pass(net.layer_stack(board.pieceCount), halves[0], halves[1]);
}

} // namespace Training
