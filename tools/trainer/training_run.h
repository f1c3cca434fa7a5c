// A whole training run: load and split the records, train epoch by epoch
// with a stepped learning rate, report and log each epoch, checkpoint, and
// export the network at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "trainer/model.h"

namespace Training {

// A record file a run reads: all of it, or its first `firstRecords`.
struct DataFile {
    DataFile(std::string file, uint64_t first = 0) : path(std::move(file)), firstRecords(first) {}
    std::string path;
    uint64_t firstRecords = 0; // 0: all
};

struct RunSettings {
    std::vector<DataFile> dataFiles;
    // Records whose score lies more than maxEvalGap centipawns from the
    // evaluation of gapNetwork (the engine's network value of the position)
    // are left out: positions whose search found what the evaluation cannot
    // see. 0 keeps every record.
    double maxEvalGap = 0;
    std::string gapNetwork;
    double validationFraction = 0.02;
    uint64_t validationMax = 1'000'000;
    int epochs = 20;
    uint64_t epochPositions = 0; // 0: one pass over the training records
    int batchSize = 16384;
    int threads = 1;
    float learningRate = 1e-3f;
    int learningRateDropEvery = 0; // epochs; 0 keeps the rate
    float learningRateDrop = 0.3f; // factor applied at every drop
    LossSettings loss;
    uint64_t seed = 1;
    double timeLimit = 0;       // seconds; 0 is none. No epoch starts that would end past it.
    std::string checkpoint;     // empty: none
    bool resume = false;        // continue from `checkpoint`
    std::string initialNetwork; // start from this network file instead of random weights
    std::string csv;            // loss log; empty: none
    std::string exportPath;     // network file written at the end; empty: none
    // Its layer stacks: those of the checkpoint a run resumes or of the
    // --init network, unless `layerStacks` (0: not given) says otherwise.
    ModelShape shape;
    int layerStacks = 0;
    // First epoch trained through the integer grid of the network file
    // (Model::quantisedForward); 0: never; -1: the last quarter of the
    // epochs (at least one), or from three quarters of the time limit on,
    // whichever comes first. Training on the grid from the start learns
    // worse; a final stretch on it recovers most of what rounding loses.
    int quantiseFromEpoch = -1;
};

// How many of `recordCount` records a run holds out for validation: the
// last ones, a validationFraction of them and at most validationMax.
std::size_t validation_count(std::size_t recordCount, const RunSettings& s);

// Returns the process exit code; progress goes to standard output, errors
// to standard error.
int run_training(const RunSettings& settings);

// Writes the network of a checkpoint to a file.
int export_checkpoint(const std::string& checkpoint, const std::string& output);

} // namespace Training
