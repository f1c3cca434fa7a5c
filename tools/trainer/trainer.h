// Mini-batch training of a Model on records, on all threads of a pool.
//
// A batch runs in three phases. First every thread takes a slice of the
// positions: forward pass, loss, backward pass into its own dense
// gradient, and the accumulator gradient of each position kept for the
// second phase, together with (HalfKP row, position) entries sorted into
// one bucket per owning thread. Then every thread owns the HalfKP rows with
// row % threads == its index and a slice of the dense parameters: it sums
// the gradients of its rows and steps them, so no two threads ever write
// the same parameter. Last, the factor rows take their step: the gradient
// of one is the sum of its HalfKP rows' gradients. Rows that no position
// of the batch uses are left alone, moments included.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/training_record.h"
#include "trainer/model.h"
#include "trainer/optimizer.h"
#include "trainer/worker_pool.h"

namespace Training {

struct TrainingProgress {
    uint64_t step = 0;   // batches done, over all epochs
    uint64_t pass = 0;   // passes over the training set begun
    uint64_t cursor = 0; // position within the current pass's order
};

class Trainer {
public:
    // The records must be valid (make_sample succeeds on each) and outlive
    // the trainer.
    Trainer(Model& model, std::span<const TrainingRecord> training, std::span<const TrainingRecord> validation,
            const LossSettings& loss, int threads, int batchSize, uint64_t seed);

    // Trains on `count` positions (whole batches, at least one) drawn in a
    // fresh shuffled order each pass; returns their mean loss.
    double train(uint64_t count, float learningRate);
    // Mean loss over the validation records (0 if there are none).
    double validation_loss();

    // Restores where a checkpointed run stopped, after the model's
    // parameters have been loaded.
    void resume(const TrainingProgress& progress);

    TrainingProgress progress;
    AdamMoments moments;

private:
    struct Entry {
        uint32_t row;
        uint32_t slot; // position in batch x 2 + perspective slot
    };
    struct WorkerState {
        WorkerState(const Model& model, int threads);
        Activations activations;
        std::vector<float> denseGradient;
        std::vector<std::vector<Entry>> buckets; // by owning thread
        // Counting sort of the owned rows' entries: rowStart[r] is where the
        // slots of owned row r begin in sortedSlots.
        std::vector<uint32_t> rowStart, rowFill, sortedSlots;
        std::vector<float> rowGradient;
        // This thread's share of the factor rows' gradients, zero between batches.
        std::vector<float> factorGradient;
        std::vector<uint8_t> factorTouched;
        double lossSum = 0;
    };

    void shuffle_order();
    void run_batch(const uint32_t* indices, int count, float learningRate);
    void compute_gradients(int thread, const uint32_t* indices, int count);
    void apply_gradients(int thread, const AdamStep& step);
    void apply_factor_gradients(int thread, const AdamStep& step);

    Model& model;
    std::span<const TrainingRecord> training, validation;
    LossSettings loss;
    int batchSize;
    uint64_t seed;
    WorkerPool pool;
    std::vector<WorkerState> workers;
    std::vector<uint32_t> order;
    std::vector<float> denseLimits;
    std::vector<float> accumulatorGradients; // batch x 2 half
};

} // namespace Training
