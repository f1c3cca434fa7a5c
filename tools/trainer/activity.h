// How much of the first dense layer's input a network leaves at zero on a
// set of positions: its clipped transformed values, and the groups of four
// consecutive inputs that the layer's kernels read together. A group that is
// all zero contributes nothing, so the fewer groups are non-zero, the more a
// sparse forward pass could skip.
#pragma once

#include <cstdint>
#include <vector>

#include "common/training_record.h"
#include "nnue/network_file.h"

namespace Training {

struct TransformActivity {
    uint64_t positions = 0;
    double nonZeroValues = 0; // fractions of all values, of all groups
    double nonZeroGroups = 0;
    // The share of live groups if the transformed values were reordered
    // (the same order in both halves) by how often each is non-zero, so
    // that the rarely live ones share groups: what a reordering could gain.
    double nonZeroGroupsReordered = 0;
};

// Through the engine's integer transform, both perspectives refreshed from
// scratch; records that do not unpack are skipped. At most `limit` positions.
TransformActivity measure_activity(const Eval::NNUE::Network& net, const std::vector<TrainingRecord>& records,
                                   uint64_t limit);

} // namespace Training
