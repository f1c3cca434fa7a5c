#include "trainer/activity.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "nnue/architecture.h"
#include "trainer/network_export.h"

namespace Training {

namespace {

using namespace Eval::NNUE;

constexpr int GroupSize = 4;

// Calls visit(half) with both perspectives' transformed values of each of
// the first `limit` positions that unpack; returns how many there were.
template <typename Visit>
uint64_t for_each_half(const Network& net, const std::vector<TrainingRecord>& records, uint64_t limit, Visit visit) {
    uint64_t positions = 0;
    for (std::size_t i = 0; i < records.size() && positions < limit; ++i) {
        RecordBoard board;
        if (!unpack_board(records[i], board))
            continue;
        alignas(64) int16_t halves[2][HalfWidth];
        refresh_halves(net, board, halves);
        visit(halves[0]);
        visit(halves[1]);
        ++positions;
    }
    return positions;
}

// Groups of four with a live value (the clipping keeps 1..127 of those
// above zero), the values taken in `order`.
int live_groups(const int16_t* half, const std::array<int, HalfWidth>& order) {
    int groups = 0;
    for (int g = 0; g < HalfWidth; g += GroupSize) {
        bool live = false;
        for (int k = g; k < g + GroupSize; ++k)
            live |= half[order[k]] > 0;
        groups += live;
    }
    return groups;
}

} // namespace

TransformActivity measure_activity(const Network& net, const std::vector<TrainingRecord>& records, uint64_t limit) {
    std::array<int, HalfWidth> natural;
    std::iota(natural.begin(), natural.end(), 0);
    std::array<uint64_t, HalfWidth> liveCount{};
    uint64_t groups = 0;
    TransformActivity activity;
    activity.positions = for_each_half(net, records, limit, [&](const int16_t* half) {
        for (int k = 0; k < HalfWidth; ++k)
            liveCount[k] += half[k] > 0;
        groups += uint64_t(live_groups(half, natural));
    });
    if (activity.positions == 0)
        return activity;

    std::array<int, HalfWidth> byLiveCount = natural;
    std::stable_sort(byLiveCount.begin(), byLiveCount.end(), [&](int a, int b) { return liveCount[a] < liveCount[b]; });
    uint64_t reorderedGroups = 0;
    for_each_half(net, records, limit,
                  [&](const int16_t* half) { reorderedGroups += uint64_t(live_groups(half, byLiveCount)); });

    const double values = double(activity.positions) * TransformedWidth;
    const double groupCount = values / GroupSize;
    activity.nonZeroValues = double(std::accumulate(liveCount.begin(), liveCount.end(), uint64_t(0))) / values;
    activity.nonZeroGroups = double(groups) / groupCount;
    activity.nonZeroGroupsReordered = double(reorderedGroups) / groupCount;
    return activity;
}

} // namespace Training
