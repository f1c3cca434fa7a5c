/*
 * Picks how much of the endgame score to keep: a special verdict from the material entry is
 * returned as it stands, otherwise the first matching ending rule sets the factor and pawns on one
 * flank lower it.
 */
#include "eval/scale_factor.h"

#include <algorithm>

#include "eval/masks.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "position/position.h"

namespace Eval {

int scale_factor(const Position& pos, const MaterialEntry& material, const PawnEntry& pawns, Color strong) {
    int sf = material.scale_for(pos, strong);
    if (sf != ScaleNormal)
        return sf;

    const Color weak = ~strong;
    const Bitboard strongPawns = pos.pieces(strong, Pawn);
    const bool bothFlanks = (pos.pieces(Pawn) & QueenSideFiles) && (pos.pieces(Pawn) & KingSideFiles);

    if (pos.count(White, Bishop) == 1 && pos.count(Black, Bishop) == 1
        && opposite_colors(lsb(pos.pieces(White, Bishop)), lsb(pos.pieces(Black, Bishop)))) {
        // Equality with one bishop's value means the bishops are the sole pieces besides kings and
        // pawns. Two passed pawns then give 18 + 8 = 26, or 22 with pawns on one flank.
        if (pos.piece_material(White) == BishopValueMg && pos.piece_material(Black) == BishopValueMg)
            sf = 18 + 4 * popcount(pawns.passed_pawns(strong));
        else
            sf = 22 + 3 * pos.count(strong);
    } else if (pos.piece_material(White) == RookValueMg && pos.piece_material(Black) == RookValueMg
               && pos.count(strong, Pawn) - pos.count(weak, Pawn) <= 1
               && bool(strongPawns & QueenSideFiles) != bool(strongPawns & KingSideFiles)
               && (StepAttacks[King][pos.king_square(weak)] & pos.pieces(weak, Pawn)))
        sf = 36;
    else if (pos.count(White, Queen) + pos.count(Black, Queen) == 1) {
        // Minor pieces of the side without a queen raise the factor: two give 37 + 6 = 43, before
        // the flank deduction.
        const Color queenless = pos.count(White, Queen) ? Black : White;
        sf = 37 + 3 * (pos.count(queenless, Knight) + pos.count(queenless, Bishop));
    } else
        sf = std::min(int(ScaleNormal), 36 + 7 * pos.count(strong, Pawn)) - 4 * !bothFlanks;

    // Pawns on one flank only are harder to convert, whichever rule applied.
    return sf - 4 * !bothFlanks;
}

} // namespace Eval
