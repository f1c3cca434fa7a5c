// Checkpoints: the model, the optimiser's moments and the progress of a run,
// so training resumes exactly where it stopped.
#pragma once

#include <limits>
#include <string>

#include "trainer/model.h"
#include "trainer/optimizer.h"
#include "trainer/trainer.h"

namespace Training {

struct CheckpointInfo {
    int epoch = 0; // epochs completed
    TrainingProgress progress;
    // The epoch whose network was exported last, and its validation loss.
    double bestValidation = std::numeric_limits<double>::infinity();
    int bestEpoch = 0;
};

// Written to path + ".tmp" and renamed, so a crash never leaves a torn file.
bool save_checkpoint(const std::string& path, const Model& model, const AdamMoments& moments,
                     const CheckpointInfo& info, std::string& error);

// The model must have the checkpoint's shape.
bool load_checkpoint(const std::string& path, Model& model, AdamMoments& moments, CheckpointInfo& info,
                     std::string& error);

// The shape stored in a checkpoint.
bool read_checkpoint_shape(const std::string& path, ModelShape& shape, std::string& error);

} // namespace Training
