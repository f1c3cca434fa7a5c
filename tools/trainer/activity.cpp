#include "trainer/activity.h"

#include "nnue/architecture.h"
#include "nnue/feature_transformer.h"
#include "trainer/sample.h"

namespace Training {

TransformActivity measure_activity(const Eval::NNUE::Network& net, const std::vector<TrainingRecord>& records,
                                   uint64_t limit) {
    using namespace Eval::NNUE;
    constexpr int GroupSize = 4;
    uint64_t values = 0, groups = 0;
    TransformActivity activity;
    for (std::size_t i = 0; i < records.size() && activity.positions < limit; ++i) {
        RecordBoard board;
        if (!unpack_board(records[i], board))
            continue;
        FeatureIndexList lists[2];
        perspective_features(board, lists);
        alignas(64) int16_t half[HalfWidth];
        for (const FeatureIndexList& list : lists) {
            refresh_accumulator(*net.transformer, list, half);
            for (int g = 0; g < HalfWidth; g += GroupSize) {
                int live = 0;
                for (int k = g; k < g + GroupSize; ++k)
                    live += half[k] > 0; // the clipping keeps 1..127 of these
                values += uint64_t(live);
                groups += live > 0;
            }
        }
        ++activity.positions;
    }
    if (activity.positions > 0) {
        activity.nonZeroValues = double(values) / double(activity.positions * TransformedWidth);
        activity.nonZeroGroups = double(groups) / double(activity.positions * (TransformedWidth / GroupSize));
    }
    return activity;
}

} // namespace Training
