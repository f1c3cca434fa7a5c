// HalfKP feature indices: a non-king piece on a square, seen from one side's
// king square. Pure functions of their arguments, shared by the engine and
// the training tools.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "nnue/architecture.h"

namespace Eval::NNUE {

constexpr int KingBucketSize = 641;
static_assert(SquareCount * KingBucketSize == FeatureCount);

// Offsets within a king bucket by perspective and piece code: own and enemy
// pieces alternate by kind; index 0 of every bucket is unused. The king
// columns are never used because kings are not features.
constexpr int FeatureOffset[ColorCount][PieceCount] = {
    {0, 1, 129, 257, 385, 513, 641, 0, 0, 65, 193, 321, 449, 577, 705, 0},
    {0, 65, 193, 321, 449, 577, 705, 0, 0, 1, 129, 257, 385, 513, 641, 0},
};

// Black sees the board turned by 180 degrees (a1 <-> h8), not mirrored.
constexpr Square orient(Color perspective, Square s) { return Square(s ^ (perspective == Black ? 63 : 0)); }

// `piece` must not be a king; `ownKing` is the square of the perspective's king.
constexpr uint32_t feature_index(Color perspective, Square ownKing, Piece piece, Square s) {
    return uint32_t(orient(perspective, ownKing) * KingBucketSize + FeatureOffset[perspective][piece]
                    + orient(perspective, s));
}

// Feature indices of one perspective. 64 entries cover any board, also one
// set up from text with more than the 30 non-king pieces of real chess.
struct FeatureIndexList {
    static constexpr int Capacity = SquareCount;

    uint32_t values[Capacity];
    int count = 0;

    void push_back(uint32_t index) { values[count++] = index; }
    const uint32_t* begin() const { return values; }
    const uint32_t* end() const { return values + count; }
};

} // namespace Eval::NNUE
