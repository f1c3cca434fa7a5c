// Pawn structure table: everything derived from the pawns alone, per pawn
// configuration, plus a lazily refreshed king-shelter cache. Cached per thread.
#pragma once

#include "core/types.h"
#include "eval/keyed_table.h"

class Position;

namespace Eval {

struct PawnEntry {
    Key key;
    Score structureScore[ColorCount];
    Bitboard passedSet[ColorCount];
    Bitboard attackedByPawns[ColorCount];
    Bitboard attackSpan[ColorCount];
    int shelterKingSquare[ColorCount];
    Score shelterScore[ColorCount];
    int shelterCastling[ColorCount];
    int blockedPawnCount;

    Score structure_score(Color c) const { return structureScore[c]; }
    Bitboard passed_pawns(Color c) const { return passedSet[c]; }
    Bitboard pawn_attacks(Color c) const { return attackedByPawns[c]; }
    Bitboard attack_span(Color c) const { return attackSpan[c]; }
    int blocked_pawn_count() const { return blockedPawnCount; }
};

using PawnTable = KeyedTable<PawnEntry, 131072>;

// The calling thread's entry for the position's pawns, computed on a miss.
PawnEntry* probe_pawns(const Position& pos);

// Shelter and storm of colour c's pawns for a king on square k.
Score shelter_at(const PawnEntry& entry, Color c, const Position& pos, Square k);

// Shelter of colour c's king, including the best castling destination and the
// distance to its nearest pawn; cached in the entry by king square and rights.
Score king_shelter(PawnEntry& entry, Color c, const Position& pos);

} // namespace Eval
