// A training position as the model sees it: the active HalfKP features of
// both perspectives (side to move first), computed by the engine's own
// feature code, and the target the loss compares the prediction with.
#pragma once

#include <cstdint>

#include "common/training_record.h"
#include "nnue/architecture.h"
#include "nnue/features.h"

namespace Training {

constexpr int HalfKpFeatureCount = Eval::NNUE::FeatureCount;
// Shared piece-square features: the HalfKP feature without its king square.
// Trained alongside HalfKP and added into every king bucket at export.
constexpr int FactorFeatureCount = Eval::NNUE::KingBucketSize - 1;
constexpr int InputRowCount = HalfKpFeatureCount + FactorFeatureCount;
constexpr int MaxActiveFeatures = MaxRecordPieces - 2; // kings are no features

// Row of the factor feature that HalfKP feature `feature` shares with the
// same piece on the same square under every other king square.
constexpr int factor_row(uint32_t feature) {
    return HalfKpFeatureCount + int(feature % Eval::NNUE::KingBucketSize) - 1;
}

struct LossSettings {
    float lambda = 0.75f;   // weight of the search score against the game result
    float scoreScale = 410; // internal units per unit of the sigmoid's argument
    // Weight of an L1 penalty on the clipped transformed values (0..1 each),
    // added to a position's loss: it drives more of them to zero, so that
    // whole groups of the first layer's inputs can be skipped.
    float activationPenalty = 0;
};

struct Sample {
    int count[2];
    uint32_t features[2][MaxActiveFeatures]; // [0]: side to move's perspective
    // The evaluation a network output `net` turns into: net * valueScale +
    // valueOffset (material scaling, offset and fifty-move damping).
    float valueScale;
    float valueOffset;
    // Expected score of the side to move in 0..1.
    float target;
};

float sigmoid(float x);

// The active HalfKP features of a board from both perspectives, side to move first.
void perspective_features(const RecordBoard& board, Eval::NNUE::FeatureIndexList (&lists)[2]);

// False if the record cannot be trained on (see unpack_board). With
// `mirrorFiles` the board is reflected from the a-file to the h-file first:
// records keep no castling rights, so the mirrored position has the same
// value, and the network sees every position in two feature sets.
bool make_sample(const TrainingRecord& record, const LossSettings& loss, Sample& sample, bool mirrorFiles = false);

} // namespace Training
