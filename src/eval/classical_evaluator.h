// The working record of one classical evaluation: attack maps, mobility and
// king-attack tallies built while the terms are summed. The terms live in
// their own files (pieces, king safety, passed pawns, threats, space); the
// flow that adds them up is in eval/classical.cpp.
#pragma once

#include "core/bitboard.h"
#include "core/types.h"
#include "eval/material.h"
#include "eval/pawns.h"

class Position;

namespace Eval {

class ClassicalEvaluator {
public:
    ClassicalEvaluator(const Position& position, const MaterialEntry& materialEntry, PawnEntry& pawnEntry)
        : pos(position), material(materialEntry), pawns(pawnEntry) {}
    ClassicalEvaluator(const ClassicalEvaluator&) = delete;
    ClassicalEvaluator& operator=(const ClassicalEvaluator&) = delete;

    // Attack maps of king and pawns, mobility area and king zone of Us.
    template <Color Us>
    void initialize();

    // Terms of every piece of kind Pt of colour Us; adds their attacks to the
    // maps and their mobility to mobilityScore[Us].
    template <Color Us, PieceType Pt>
    Score pieces();

    // The remaining terms read the complete attack maps.
    template <Color Us>
    Score king_safety() const;
    template <Color Us>
    Score passed() const;
    template <Color Us>
    Score threats() const;
    template <Color Us>
    Score space() const;

    Score mobility(Color c) const { return mobilityScore[c]; }

private:
    const Position& pos;
    const MaterialEntry& material;
    PawnEntry& pawns;

    Bitboard mobilityZone[ColorCount];
    Score mobilityScore[ColorCount] = {ZeroScore, ZeroScore};
    // By colour and piece kind; kind 0 (AllPieces) is the union.
    Bitboard attackMap[ColorCount][PieceTypeCount];
    Bitboard doubleAttackMap[ColorCount];
    Bitboard kingZone[ColorCount];
    // Indexed by the attacking colour.
    int kingAttackerCount[ColorCount];
    int kingAttackerWeight[ColorCount];
    int kingZoneHits[ColorCount];
};

} // namespace Eval
