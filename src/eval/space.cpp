// Space: safe squares behind and around our pawn chain in the centre,
// weighted by the number of pieces that could use them.
#include <algorithm>

#include "eval/classical_evaluator.h"
#include "eval/masks.h"
#include "position/position.h"

namespace Eval {

namespace {

// Below this total non-pawn material space no longer matters.
constexpr int SpaceThreshold = 11551;

constexpr Bitboard SpaceArea = CenterFiles & (rank_bits(Rank2) | rank_bits(Rank3) | rank_bits(Rank4));

} // namespace

template <Color Us>
Score ClassicalEvaluator::space() const {
    constexpr Color Them = ~Us;
    if (pos.piece_material() < SpaceThreshold)
        return ZeroScore;

    const Bitboard ourPawns = pos.pieces(Us, Pawn);
    const Bitboard safe = relative_ranks(Us, SpaceArea) & ~ourPawns & ~attackMap[Them][Pawn];

    Bitboard behind = ourPawns;
    behind |= shift_down<Us>(behind);
    behind |= shift_down<Us>(shift_down<Us>(behind));

    const int bonus = popcount(safe) + popcount(behind & safe & ~attackMap[Them][AllPieces]);
    const int weight = pos.count(Us) - 3 + std::min(pawns.blocked_pawn_count(), 9);
    return pack_score(bonus * weight * weight / 16, 0);
}

template Score ClassicalEvaluator::space<White>() const;
template Score ClassicalEvaluator::space<Black>() const;

} // namespace Eval
