#include "trainer/training_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "trainer/checkpoint.h"
#include "trainer/network_export.h"
#include "trainer/record_filter.h"
#include "trainer/trainer.h"

namespace Training {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool load_data(const RunSettings& s, std::vector<TrainingRecord>& records) {
    for (const DataFile& file : s.dataFiles) {
        std::string error;
        if (!read_records(file.path, records, error, file.firstRecords)) {
            std::cerr << "trainer: " << error << "\n";
            return false;
        }
    }
    // Records come from files: drop what the model cannot take.
    Sample probe;
    const std::size_t before = records.size();
    std::erase_if(records, [&](const TrainingRecord& r) { return !make_sample(r, s.loss, probe); });
    if (records.size() != before)
        std::cout << "skipped " << before - records.size() << " invalid records\n";
    if (s.maxEvalGap > 0) {
        Eval::NNUE::Network net = Eval::NNUE::make_zeroed_network();
        std::ifstream in(s.gapNetwork, std::ios::binary);
        if (!in || !net.transformer || !Eval::NNUE::read_network(in, net)) {
            std::cerr << "trainer: " << s.gapNetwork << " is not a network the engine loads\n";
            return false;
        }
        const std::size_t read = records.size();
        drop_far_from_evaluation(records, net, s.maxEvalGap, s.loss, s.threads);
        std::cout << "kept " << records.size() << " of " << read << " records within " << s.maxEvalGap
                  << " cp of the evaluation of " << s.gapNetwork << "\n";
    }
    if (records.size() > UINT32_MAX) {
        std::cerr << "trainer: more than 2^32 records\n";
        return false;
    }
    return true;
}

// Written beside the target and renamed, so an engine never loads half a file.
bool write_network_file(const Model& model, const std::string& path) {
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the stream before the rename. The explicit flush brings out write
        // errors that buffering would otherwise hide until the destructor, where they go
        // unreported.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !write_network(model, out) || !out.flush()) {
            std::cerr << "trainer: cannot write the network to " << temporary << "\n";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::cerr << "trainer: cannot write the network to " << path << ": " << ec.message() << "\n";
        return false;
    }
    return true;
}

// An empty path leaves the stream closed, and add then does nothing, so callers need no check of
// their own.
class LossLog {
public:
    bool open(const std::string& path, bool append) {
        if (path.empty())
            return true;
        // The header goes only into a new or empty file, so a resumed run adds its rows below the
        // existing ones.
        const bool fresh = !append || !std::filesystem::exists(path) || std::filesystem::file_size(path) == 0;
        out.open(path, fresh ? std::ios::trunc : std::ios::app);
        if (fresh)
            out << "epoch,positions,train_loss,validation_loss,learning_rate,seconds,integer_grid\n";
        return bool(out);
    }
    void add(int epoch, uint64_t positions, double train, double validation, float rate, double seconds, bool grid) {
        if (!out.is_open())
            return;
        char line[160];
        std::snprintf(line, sizeof line, "%d,%llu,%.7f,%.7f,%.3g,%.1f,%d\n", epoch, (unsigned long long)positions,
                      train, validation, double(rate), seconds, int(grid));
        out << line << std::flush;
    }

private:
    std::ofstream out;
};

// With a time limit, the last epoch that fits is on the grid at the latest.
bool quantised_epoch(const RunSettings& s, int epoch, double elapsed, double lastEpochSeconds) {
    // An explicit setting overrides the time limit rule: 0 never uses the grid, 5 uses it from
    // epoch 5 on.
    if (s.quantiseFromEpoch >= 0)
        return s.quantiseFromEpoch > 0 && epoch >= s.quantiseFromEpoch;
    // With 20 epochs this gives 20 - 5 + 1 = 16; with 3 the quarter rounds to 0, is raised to 1,
    // and gives epoch 3.
    const int from = s.epochs - std::max(1, s.epochs / 4) + 1;
    // Doubling the last duration asks whether another epoch would fit after this one. With a limit
    // of 1000 s and epochs of 300 s, 600 s elapsed is below 750, but 600 + 600 exceeds 1000, so
    // this epoch goes on the grid.
    const bool late =
        s.timeLimit > 0 && (elapsed >= 0.75 * s.timeLimit || elapsed + 2 * lastEpochSeconds > s.timeLimit);
    return epoch >= from || late;
}

} // namespace

std::size_t validation_count(std::size_t recordCount, const RunSettings& s) {
    // At a fraction of 0.02 and a cap of 1,000,000, 1,000 records give 20 and 100 million give the
    // cap.
    return std::min<std::size_t>(std::size_t(s.validationMax),
                                 std::size_t(std::llround(double(recordCount) * s.validationFraction)));
}

// The network shape a run trains: given stacks, else those of what it starts from.
bool shape_of_run(const RunSettings& s, ModelShape& shape) {
    shape = s.shape;
    shape.stacks = s.layerStacks == 0 ? 1 : s.layerStacks;
    if (s.layerStacks != 0)
        return true;
    std::string error;
    ModelShape resumed;
    if (s.resume && read_checkpoint_shape(s.checkpoint, resumed, error)) {
        shape.stacks = resumed.stacks;
    } else if (!s.resume && !s.initialNetwork.empty()) {
        std::ifstream in(s.initialNetwork, std::ios::binary);
        shape.stacks = network_layer_stacks(in);
        if (shape.stacks == 0) {
            std::cerr << "trainer: " << s.initialNetwork << " is not a network of the engine's shape\n";
            return false;
        }
    }
    return true;
}

int run_training(const RunSettings& s) {
    const Clock::time_point start = Clock::now();
    ModelShape shape;
    if (!shape_of_run(s, shape))
        return 1;
    std::vector<TrainingRecord> records;
    if (!load_data(s, records))
        return 1;
    // The validation records are the last ones: datagen writes whole games
    // in sequence, so a tail shares few games with the rest.
    const std::size_t validationCount = validation_count(records.size(), s);
    const std::span<const TrainingRecord> all(records);
    const auto training = all.first(records.size() - validationCount);
    const auto validation = all.last(validationCount);
    if (training.empty()) {
        std::cerr << "trainer: no training records\n";
        return 1;
    }
    std::cout << "records: " << training.size() << " training, " << validation.size() << " validation\n";

    Model model(shape);
    model.initialise(s.seed);
    if (!s.initialNetwork.empty() && !s.resume) {
        // A file has the engine's half; a wider run widens it once read.
        const bool widening = shape.half > Eval::NNUE::HalfWidth;
        ModelShape fileShape = shape;
        if (widening)
            fileShape.half = Eval::NNUE::HalfWidth;
        Model initial(fileShape);
        std::ifstream in(s.initialNetwork, std::ios::binary);
        if (!import_network(in, initial)) {
            std::cerr << "trainer: " << s.initialNetwork
                      << " is not a network of the engine's shape, or has more layer stacks than --layer-stacks\n";
            return 1;
        }
        model = widening ? widened(initial, shape.half, s.seed) : std::move(initial);
        std::cout << "starting from " << s.initialNetwork << "\n";
    }
    Trainer trainer(model, training, validation, s.loss, s.threads, s.batchSize, s.seed);
    CheckpointInfo info;
    if (s.resume) {
        std::string error;
        if (!load_checkpoint(s.checkpoint, model, trainer.moments, info, error)) {
            std::cerr << "trainer: " << error << "\n";
            return 1;
        }
        trainer.resume(info.progress);
        std::cout << "resumed after epoch " << info.epoch << "\n";
    }
    LossLog log;
    if (!log.open(s.csv, s.resume)) {
        std::cerr << "trainer: cannot write " << s.csv << "\n";
        return 1;
    }

    const uint64_t epochPositions = s.epochPositions ? s.epochPositions : training.size();
    double lastEpochSeconds = 0;
    for (int epoch = info.epoch + 1; epoch <= s.epochs; ++epoch) {
        if (s.timeLimit > 0 && seconds_since(start) + lastEpochSeconds > s.timeLimit) {
            std::cout << "time limit: stopping after epoch " << epoch - 1 << "\n";
            break;
        }
        const int drops = s.learningRateDropEvery > 0 ? (epoch - 1) / s.learningRateDropEvery : 0;
        const float rate = s.learningRate * std::pow(s.learningRateDrop, float(drops));
        model.quantisedForward = quantised_epoch(s, epoch, seconds_since(start), lastEpochSeconds);
        model.sync_forward_dense();
        const Clock::time_point epochStart = Clock::now();
        const double trainLoss = trainer.train(epochPositions, rate);
        const double trainSeconds = seconds_since(epochStart);
        // Validation reads the network as the file will hold it, on the
        // integer grid, so that the epoch exported is the best one as
        // exported: rounding floating-point weights to the grid shifts the
        // outputs by several centipawns.
        const bool trainedOnGrid = model.quantisedForward;
        model.quantisedForward = true;
        model.sync_forward_dense();
        const double validationLoss = trainer.validation_loss();
        model.quantisedForward = trainedOnGrid;
        lastEpochSeconds = seconds_since(epochStart);

        // The exported network is the one of the epoch with the lowest
        // validation loss: later epochs may only fit the training games better.
        const bool best = validation.empty() || validationLoss < info.bestValidation;
        if (best) {
            info.bestValidation = validationLoss;
            info.bestEpoch = epoch;
            if (!s.exportPath.empty() && !write_network_file(model, s.exportPath))
                return 1;
        }

        char line[200];
        std::snprintf(line, sizeof line,
                      "epoch %d/%d  train %.6f  validation %.6f  lr %.3g  %.0f positions/s  %.1f s%s%s\n", epoch,
                      s.epochs, trainLoss, validationLoss, double(rate), double(epochPositions) / trainSeconds,
                      seconds_since(start), model.quantisedForward ? "  (integer grid)" : "", best ? "  (best)" : "");
        std::cout << line << std::flush;
        log.add(epoch, uint64_t(epoch) * epochPositions, trainLoss, validationLoss, rate, seconds_since(start),
                model.quantisedForward);

        info.epoch = epoch;
        info.progress = trainer.progress;
        std::string error;
        if (!s.checkpoint.empty() && !save_checkpoint(s.checkpoint, model, trainer.moments, info, error)) {
            std::cerr << "trainer: " << error << "\n";
            return 1;
        }
    }

    if (!s.exportPath.empty()) {
        // A run that trained no epoch exports the model it has.
        if (info.bestEpoch == 0 && !write_network_file(model, s.exportPath))
            return 1;
        std::cout << "network written to " << s.exportPath << " (epoch " << info.bestEpoch << ")\n";
    }
    return 0;
}

// The shape is read first because the model and moments are built from it. The result is the
// network of the last epoch saved, not necessarily the best one.
int export_checkpoint(const std::string& checkpoint, const std::string& output) {
    ModelShape shape;
    std::string error;
    if (!read_checkpoint_shape(checkpoint, shape, error)) {
        std::cerr << "trainer: " << error << "\n";
        return 1;
    }
    Model model(shape);
    AdamMoments moments(model);
    CheckpointInfo info;
    if (!load_checkpoint(checkpoint, model, moments, info, error)) {
        std::cerr << "trainer: " << error << "\n";
        return 1;
    }
    return write_network_file(model, output) ? 0 : 1;
}

} // namespace Training
