#include "trainer/trainer.h"

#include <algorithm>
#include <numeric>
#include <random>

#include "trainer/kernels.h"
#include "trainer/quantise.h"

namespace Training {

AdamMoments::AdamMoments(const Model& model)
    : inputFirst(model.inputWeights.size()), inputSecond(model.inputWeights.size()), denseFirst(model.dense.size()),
      denseSecond(model.dense.size()) {}

// One bucket per thread that will consume the entries, so a worker's lists are already divided by
// row owner.
Trainer::WorkerState::WorkerState(const Model& model, int threads)
    : activations(model.shape), denseGradient(model.dense.size()), buckets(threads), rowGradient(model.shape.half),
      factorGradient(std::size_t(FactorFeatureCount) * model.shape.half), factorTouched(FactorFeatureCount) {}

// this->batchSize is the member, raised to at least 1; the plain name would be the raw argument.
Trainer::Trainer(Model& model, std::span<const TrainingRecord> training, std::span<const TrainingRecord> validation,
                 const LossSettings& loss, int threads, int batchSize, uint64_t seed)
    : moments(model), model(model), training(training), validation(validation), loss(loss),
      batchSize(std::max(1, batchSize)), seed(seed), pool(std::max(1, threads)), order(training.size()),
      denseLimits(dense_limits(model.shape)),
      accumulatorGradients(std::size_t(this->batchSize) * 2 * model.shape.half) {
    workers.reserve(pool.size());
    for (int t = 0; t < pool.size(); ++t)
        workers.emplace_back(model, pool.size());
    model.sync_forward_dense();
    shuffle_order();
}

void Trainer::resume(const TrainingProgress& p) {
    progress = p;
    // A checkpoint from a larger data set: start a fresh pass.
    progress.cursor = std::min<uint64_t>(progress.cursor, order.size());
    model.sync_forward_dense();
    // Must follow the assignment of progress, since the shuffle reads the pass number.
    shuffle_order();
}

// The order of a pass depends only on the seed and the pass number, so a
// resumed run continues the same sequence.
void Trainer::shuffle_order() {
    // Back to the identity first, otherwise the result would also depend on the previous pass's
    // order.
    std::iota(order.begin(), order.end(), 0u);
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ULL + progress.pass);
    std::shuffle(order.begin(), order.end(), rng);
}

// Works in whole batches, at least one, so it may handle more than `count` records; the mean loss
// is over those really handled. The end of a pass is noticed at the start of the next batch, so
// the cursor may rest at the end between calls.
double Trainer::train(uint64_t count, float learningRate) {
    if (training.empty())
        return 0;
    double lossSum = 0;
    uint64_t done = 0;
    do {
        if (progress.cursor == order.size()) {
            ++progress.pass;
            progress.cursor = 0;
            shuffle_order();
        }
        // The last batch of a pass may be short: 250 records in batches of 100 give 100, 100 and
        // 50.
        const int n = int(std::min<uint64_t>(uint64_t(batchSize), order.size() - progress.cursor));
        run_batch(order.data() + progress.cursor, n, learningRate);
        for (WorkerState& w : workers)
            lossSum += w.lossSum;
        progress.cursor += uint64_t(n);
        done += uint64_t(n);
    } while (done < count);
    return lossSum / double(done);
}

void Trainer::run_batch(const uint32_t* indices, int count, float learningRate) {
    pool.run([&](int t) { compute_gradients(t, indices, count); });
    // Counted before use: at step 0 the bias correction in AdamStep would divide by zero.
    ++progress.step;
    const AdamStep step(learningRate, progress.step);
    pool.run([&](int t) { apply_gradients(t, step); });
    // A separate run, because a factor row needs the shares of every thread complete.
    pool.run([&](int t) { apply_factor_gradients(t, step); });
    model.sync_forward_dense();
}

void Trainer::compute_gradients(int thread, const uint32_t* indices, int count) {
    WorkerState& w = workers[thread];
    const int threads = pool.size();
    for (auto& bucket : w.buckets)
        bucket.clear();
    w.lossSum = 0;
    const int begin = int(int64_t(count) * thread / threads), end = int(int64_t(count) * (thread + 1) / threads);
    const int half = model.shape.half;
    Sample sample;
    for (int i = begin; i < end; ++i) {
        // Each record is seen mirrored in every other pass.
        make_sample(training[indices[i]], loss, sample, ((indices[i] ^ progress.pass) & 1) != 0);
        const float net = forward(model, sample, w.activations);
        float gradient;
        w.lossSum += sample_loss(net, sample, loss, gradient);
        float* accGradient = accumulatorGradients.data() + std::size_t(i) * 2 * half;
        backward(model, sample, w.activations, gradient / float(count), w.denseGradient.data(), accGradient,
                 loss.activationPenalty / float(count));
        for (int slot = 0; slot < 2; ++slot)
            for (int k = 0; k < sample.count[slot]; ++k) {
                const uint32_t f = sample.features[slot][k];
                w.buckets[f % uint32_t(threads)].push_back({f, uint32_t(2 * i + slot)});
            }
    }
}

void Trainer::apply_gradients(int thread, const AdamStep& step) {
    const int threads = pool.size();
    const int half = model.shape.half;

    // Dense slice: the threads' gradients summed into the first one's.
    const std::size_t denseSize = model.dense.size();
    // The slices are disjoint, so all threads can add into the first worker's buffer at once.
    // adam_update then zeroes that buffer, while the loop zeroes the others.
    const std::size_t begin = denseSize * std::size_t(thread) / std::size_t(threads);
    const std::size_t end = denseSize * std::size_t(thread + 1) / std::size_t(threads);
    float* total = workers[0].denseGradient.data();
    for (int t = 1; t < threads; ++t) {
        float* g = workers[t].denseGradient.data();
        for (std::size_t i = begin; i < end; ++i) {
            total[i] += g[i];
            g[i] = 0;
        }
    }
    adam_update(model.dense.data() + begin, moments.denseFirst.data() + begin, moments.denseSecond.data() + begin,
                total + begin, end - begin, step, denseLimits.data() + begin, false);

    // Owned HalfKP rows: the entries sorted by row (a counting sort over the
    // rows this thread owns), then each row's gradient summed in a local
    // buffer and stepped at once, so no gradient table is ever touched. A
    // factor row's gradient is the sum of its HalfKP rows' gradients: each
    // thread adds up its share, the factor step sums the shares.
    WorkerState& w = workers[thread];
    // Counts the rows with row % threads == thread. For 10 rows and 4 threads, thread 0 owns (10 +
    // 3) / 4 = 3 and thread 3 owns (10 - 3 + 3) / 4 = 2.
    const uint32_t ownedRows =
        (uint32_t(HalfKpFeatureCount) - uint32_t(thread) + uint32_t(threads) - 1) / uint32_t(threads);
    // Counts go in one place further on, so the running sum turns them into start positions:
    // counts 2, 0, 3 become 0, 2, 2, 5.
    w.rowStart.assign(ownedRows + 1, 0);
    for (int t = 0; t < threads; ++t)
        for (const Entry& e : workers[t].buckets[thread])
            ++w.rowStart[e.row / uint32_t(threads) + 1];
    for (uint32_t r = 0; r < ownedRows; ++r)
        w.rowStart[r + 1] += w.rowStart[r];
    w.sortedSlots.resize(w.rowStart[ownedRows]);
    // A moving copy of the starts; rowStart itself is still needed as the row bounds below.
    w.rowFill.assign(w.rowStart.begin(), w.rowStart.end() - 1);
    for (int t = 0; t < threads; ++t)
        for (const Entry& e : workers[t].buckets[thread])
            w.sortedSlots[w.rowFill[e.row / uint32_t(threads)]++] = e.slot;

    float* gradient = w.rowGradient.data();
    for (uint32_t r = 0; r < ownedRows; ++r) {
        // Skipping matters for more than speed: a zero gradient would still decay the moments and
        // move the weights.
        if (w.rowStart[r] == w.rowStart[r + 1])
            continue;
        std::fill_n(gradient, half, 0.0f);
        // The slots are scattered over the batch: fetching ahead hides
        // most of the memory latency.
        constexpr uint32_t Ahead = 4;
        for (uint32_t i = w.rowStart[r]; i < w.rowStart[r + 1]; ++i) {
            // Tested against the whole list, so the lookahead runs on into the following rows.
            if (i + Ahead < w.sortedSlots.size())
                prefetch(accumulatorGradients.data() + std::size_t(w.sortedSlots[i + Ahead]) * half, half);
            add(gradient, accumulatorGradients.data() + std::size_t(w.sortedSlots[i]) * half, half);
        }
        const uint32_t row = r * uint32_t(threads) + uint32_t(thread);
        // Needs a row that is not index 0 of its king bucket, which would give -1.
        const int factor = factor_row(row) - HalfKpFeatureCount;
        // Has to come before adam_update, which clears `gradient`.
        add(w.factorGradient.data() + std::size_t(factor) * half, gradient, half);
        w.factorTouched[std::size_t(factor)] = 1;
        const std::size_t at = std::size_t(row) * half;
        adam_update(model.inputWeights.data() + at, moments.inputFirst.data() + at, moments.inputSecond.data() + at,
                    gradient, std::size_t(half), step, &InputWeightLimit, true);
    }
}

// Each thread takes every `threads`-th factor and gathers the shares from all workers, clearing
// them and their marks as it goes. A factor that no worker marked takes no step, like an unused
// HalfKP row.
void Trainer::apply_factor_gradients(int thread, const AdamStep& step) {
    const int threads = pool.size();
    const int half = model.shape.half;
    float* gradient = workers[thread].rowGradient.data();
    for (int factor = thread; factor < FactorFeatureCount; factor += threads) {
        bool touched = false;
        std::fill_n(gradient, half, 0.0f);
        for (WorkerState& w : workers) {
            if (!w.factorTouched[std::size_t(factor)])
                continue;
            float* share = w.factorGradient.data() + std::size_t(factor) * half;
            add(gradient, share, half);
            std::fill_n(share, half, 0.0f);
            w.factorTouched[std::size_t(factor)] = 0;
            touched = true;
        }
        if (!touched)
            continue;
        const std::size_t at = std::size_t(HalfKpFeatureCount + factor) * half;
        adam_update(model.inputWeights.data() + at, moments.inputFirst.data() + at, moments.inputSecond.data() + at,
                    gradient, std::size_t(half), step, &InputWeightLimit, true);
    }
}

// Measures the mean loss on unmirrored positions without changing parameters. It borrows the
// workers' activations and loss sums, so it must not run alongside train().
double Trainer::validation_loss() {
    if (validation.empty())
        return 0;
    const int threads = pool.size();
    pool.run([&](int t) {
        WorkerState& w = workers[t];
        w.lossSum = 0;
        const std::size_t begin = validation.size() * std::size_t(t) / std::size_t(threads);
        const std::size_t end = validation.size() * std::size_t(t + 1) / std::size_t(threads);
        Sample sample;
        for (std::size_t i = begin; i < end; ++i) {
            make_sample(validation[i], loss, sample);
            float unused;
            w.lossSum += sample_loss(forward(model, sample, w.activations), sample, loss, unused);
        }
    });
    double sum = 0;
    for (const WorkerState& w : workers)
        sum += w.lossSum;
    return sum / double(validation.size());
}

} // namespace Training
