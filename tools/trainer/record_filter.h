// The engine's evaluation of a record's position through a network, in the
// units the search reports, and a filter of records on how far their search
// score lies from it.
#pragma once

#include <vector>

#include "common/training_record.h"
#include "nnue/network_file.h"
#include "trainer/sample.h"

namespace Training {

// A pawn in the endgame, the unit of the engine's centipawns.
constexpr double Centipawn = 208.0 / 100;

// What the search sees of the position through `net`: the network's output
// scaled with the material, plus the tempo, damped by the fifty-move count,
// in centipawns from the side to move's view. `sample` is the record's
// (make_sample), which carries that scaling.
double engine_evaluation_cp(const Eval::NNUE::Network& net, const RecordBoard& board, const Sample& sample);

// Removes the records whose score differs from their evaluation through
// `net` by more than `maxGap` centipawns, and those that cannot be trained
// on, keeping the order of the rest. Evaluates on `threads` threads.
void drop_far_from_evaluation(std::vector<TrainingRecord>& records, const Eval::NNUE::Network& net, double maxGap,
                              const LossSettings& loss, int threads);

} // namespace Training
