// Adam with per-parameter clipping. The first layer is updated sparsely:
// only the rows whose features occurred in a batch take a step (their
// moments are not decayed in between).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "trainer/model.h"

namespace Training {

struct AdamMoments {
    explicit AdamMoments(const Model& model);
    std::vector<float> inputFirst, inputSecond; // like Model::inputWeights
    std::vector<float> denseFirst, denseSecond; // like Model::dense
};

struct AdamStep {
    static constexpr float Beta1 = 0.9f, Beta2 = 0.999f, Epsilon = 1e-8f;
    float rate; // learning rate with the bias correction of this step folded in

    AdamStep(float learningRate, uint64_t step)
        : rate(learningRate
               * float(std::sqrt(1 - std::pow(double(Beta2), double(step)))
                       / (1 - std::pow(double(Beta1), double(step))))) {}
};

// One step on n parameters; `gradient` is consumed (left zero). Each
// parameter is clipped to +-limit[i], or +-limit[0] when uniformLimit.
inline void adam_update(float* __restrict weight, float* __restrict first, float* __restrict second,
                        float* __restrict gradient, std::size_t n, const AdamStep& step, const float* __restrict limit,
                        bool uniformLimit) {
    for (std::size_t i = 0; i < n; ++i) {
        const float g = gradient[i];
        gradient[i] = 0.0f;
        first[i] = AdamStep::Beta1 * first[i] + (1 - AdamStep::Beta1) * g;
        second[i] = AdamStep::Beta2 * second[i] + (1 - AdamStep::Beta2) * g * g;
        const float bound = limit[uniformLimit ? 0 : i];
        const float w = weight[i] - step.rate * first[i] / (std::sqrt(second[i]) + AdamStep::Epsilon);
        weight[i] = w > bound ? bound : w < -bound ? -bound : w;
    }
}

} // namespace Training
