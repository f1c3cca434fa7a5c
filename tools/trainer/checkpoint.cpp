#include "trainer/checkpoint.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace Training {

namespace {

constexpr uint32_t CheckpointMagic = 0x504B4351; // "QCKP"
constexpr uint32_t CheckpointVersion = 2;

struct Header {
    uint32_t magic, version;
    int32_t half, hidden1, hidden2, epoch;
    uint64_t step, pass, cursor;
    double bestValidation;
    // Checkpoints written before networks had several layer stacks hold 0
    // here: one stack.
    int32_t bestEpoch, layerStacks;

    ModelShape shape() const { return {half, hidden1, hidden2, layerStacks == 0 ? 1 : layerStacks}; }
};

bool write_floats(std::ostream& out, const std::vector<float>& v) {
    out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    return bool(out);
}

// Reads as many floats as v already holds; a short file sets the stream's fail state and gives
// false.
bool read_floats(std::istream& in, std::vector<float>& v) {
    in.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    return bool(in);
}

bool read_header(std::istream& in, Header& h, const std::string& path, std::string& error) {
    in.read(reinterpret_cast<char*>(&h), sizeof h);
    if (!in || h.magic != CheckpointMagic || h.version != CheckpointVersion) {
        error = path + ": not a checkpoint of version " + std::to_string(CheckpointVersion);
        return false;
    }
    if (!h.shape().is_valid() || h.half > MaxLayerWidth || h.hidden1 > MaxLayerWidth || h.hidden2 > MaxLayerWidth) {
        error = path + ": implausible network shape";
        return false;
    }
    return true;
}

} // namespace

bool save_checkpoint(const std::string& path, const Model& model, const AdamMoments& moments,
                     const CheckpointInfo& info, std::string& error) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        const Header h{CheckpointMagic,      CheckpointVersion,   model.shape.half,   model.shape.hidden1,
                       model.shape.hidden2,  info.epoch,          info.progress.step, info.progress.pass,
                       info.progress.cursor, info.bestValidation, info.bestEpoch,     model.shape.stacks};
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        if (!out || !write_floats(out, model.inputWeights) || !write_floats(out, model.dense)
            || !write_floats(out, moments.inputFirst) || !write_floats(out, moments.inputSecond)
            || !write_floats(out, moments.denseFirst) || !write_floats(out, moments.denseSecond)) {
            error = temporary + ": write failed";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        error = path + ": " + ec.message();
        return false;
    }
    return true;
}

bool read_checkpoint_shape(const std::string& path, ModelShape& shape, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    Header h;
    if (!read_header(in, h, path, error))
        return false;
    shape = h.shape();
    return true;
}

bool load_checkpoint(const std::string& path, Model& model, AdamMoments& moments, CheckpointInfo& info,
                     std::string& error) {
    std::ifstream in(path, std::ios::binary);
    Header h;
    if (!read_header(in, h, path, error))
        return false;
    if (h.shape() != model.shape) {
        error = path + ": the checkpoint has another network shape";
        return false;
    }
    if (!read_floats(in, model.inputWeights) || !read_floats(in, model.dense) || !read_floats(in, moments.inputFirst)
        || !read_floats(in, moments.inputSecond) || !read_floats(in, moments.denseFirst)
        || !read_floats(in, moments.denseSecond) || in.peek() != std::ifstream::traits_type::eof()) {
        error = path + ": truncated or oversized checkpoint";
        return false;
    }
    info.epoch = h.epoch;
    info.progress = {h.step, h.pass, h.cursor};
    info.bestValidation = h.bestValidation;
    info.bestEpoch = h.bestEpoch;
    return true;
}

} // namespace Training
