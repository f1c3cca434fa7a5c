#include "eval/material.h"

#include <algorithm>

#include "eval/endgames.h"
#include "eval/thread_context.h"
#include "position/position.h"

namespace Eval {

namespace {

// Non-pawn material at or below this limit is phase 0; at or above the next one it is the full
// middlegame phase.
constexpr int PhaseEndgameLimit = 3915;
constexpr int PhaseMidgameLimit = 15258;

// Imbalance terms, indexed by kind in the order bishop pair, pawn, knight,
// bishop, rook, queen: row = our kind, column = the other kind, which is
// counted on our side (Ours) or theirs (Theirs).
constexpr int ImbalanceKinds = 6;

// Only columns up to the row's own kind are filled, so each pair of kinds has one weight.
constexpr Score ImbalanceOurs[ImbalanceKinds][ImbalanceKinds] = {
    {pack_score(1419, 1455)},
    {pack_score(101, 28), pack_score(37, 39)},
    {pack_score(57, 64), pack_score(249, 187), pack_score(-49, -62)},
    {pack_score(0, 0), pack_score(118, 137), pack_score(10, 27), pack_score(0, 0)},
    {pack_score(-63, -68), pack_score(-5, 3), pack_score(100, 81), pack_score(132, 118), pack_score(-246, -244)},
    {pack_score(-210, -211), pack_score(37, 14), pack_score(147, 141), pack_score(161, 105), pack_score(-158, -174),
     pack_score(-9, -31)},
};

// The diagonal stays zero: a product of both sides' counts of the same kind is equal from either
// side and would cancel in the difference.
constexpr Score ImbalanceTheirs[ImbalanceKinds][ImbalanceKinds] = {
    {},
    {pack_score(33, 30)},
    {pack_score(46, 18), pack_score(106, 84)},
    {pack_score(75, 35), pack_score(59, 44), pack_score(60, 15)},
    {pack_score(26, 35), pack_score(6, 22), pack_score(38, 39), pack_score(-12, -2)},
    {pack_score(97, 93), pack_score(100, 163), pack_score(-58, -91), pack_score(112, 192), pack_score(276, 225)},
};

using PieceCounts = int[ColorCount][ImbalanceKinds];

// Quadratic imbalance of one side, as separate middlegame and endgame sums.
template <Color Us>
void imbalance_of(const PieceCounts& counts, int& mg, int& eg) {
    constexpr Color Them = ~Us;
    mg = eg = 0;
    for (int k1 = 0; k1 < ImbalanceKinds; ++k1) {
        if (!counts[Us][k1])
            continue;
        int rowMg = 0, rowEg = 0;
        // With a bishop pair and eight pawns against no pair, the pawn row's middlegame sum is 101
        // + 37 * 8 = 397, which the pawn count then multiplies to 3176.
        for (int k2 = 0; k2 <= k1; ++k2) {
            rowMg +=
                score_mg(ImbalanceOurs[k1][k2]) * counts[Us][k2] + score_mg(ImbalanceTheirs[k1][k2]) * counts[Them][k2];
            rowEg +=
                score_eg(ImbalanceOurs[k1][k2]) * counts[Us][k2] + score_eg(ImbalanceTheirs[k1][k2]) * counts[Them][k2];
        }
        mg += counts[Us][k1] * rowMg;
        eg += counts[Us][k1] * rowEg;
    }
}

Score imbalance(const Position& pos) {
    PieceCounts counts;
    for (Color c : {White, Black}) {
        // Slot 0 holds the bishop pair as 0 or 1; the piece types from pawn to queen index the
        // remaining slots directly.
        counts[c][0] = pos.count(c, Bishop) > 1;
        for (PieceType pt = Pawn; pt <= Queen; ++pt)
            counts[c][pt] = pos.count(c, pt);
    }
    int whiteMg, whiteEg, blackMg, blackEg;
    imbalance_of<White>(counts, whiteMg, whiteEg);
    imbalance_of<Black>(counts, blackMg, blackEg);
    // Dividing after the subtraction rounds only once and keeps the result symmetric between the
    // colours.
    return pack_score((whiteMg - blackMg) / 16, (whiteEg - blackEg) / 16);
}

// Scaling functions chosen by material rules rather than by exact material.
void assign_generic_scaling(MaterialEntry& e, const Position& pos) {
    for (Color us : {White, Black}) {
        const Color them = ~us;
        if (pos.piece_material(us) == BishopValueMg && pos.count(us, Pawn) >= 1)
            e.scaleFunction[us] = &BishopPawnsScale[us];
        else if (!pos.count(us, Pawn) && pos.piece_material(us) == QueenValueMg && pos.count(them, Rook) == 1
                 && pos.count(them, Pawn) >= 1)
            e.scaleFunction[us] = &QueenVsRookPawnsScale[us];
    }

    // With pawns only, a side facing no pawns gets the pawn scaling. One pawn each sets both
    // colours, since either may turn out the stronger side.
    if (!pos.piece_material() && pos.pieces(Pawn)) {
        if (!pos.count(Black, Pawn))
            e.scaleFunction[White] = &PawnsOnlyScale[White];
        else if (!pos.count(White, Pawn))
            e.scaleFunction[Black] = &PawnsOnlyScale[Black];
        else if (pos.count(White, Pawn) == 1 && pos.count(Black, Pawn) == 1) {
            e.scaleFunction[White] = &PawnVsPawnScale[White];
            e.scaleFunction[Black] = &PawnVsPawnScale[Black];
        }
    }
}

// A pawnless side without a clear material edge can hardly win.
void assign_default_scales(MaterialEntry& e, const Position& pos) {
    for (Color us : {White, Black}) {
        const int ours = pos.piece_material(us), theirs = pos.piece_material(~us);
        // An edge of at most a bishop is not enough without pawns. Less than a rook is a draw,
        // rook against bishop scales to 4, and rook and bishop against rook to 14.
        if (!pos.count(us, Pawn) && ours - theirs <= BishopValueMg)
            e.defaultScale[us] = ours < RookValueMg ? ScaleDraw : theirs <= BishopValueMg ? 4 : 14;
    }
}

void compute_entry(MaterialEntry& e, const Position& pos, Key key) {
    // The slot may hold another configuration, so every field is reset before the early returns
    // below.
    e.key = key;
    e.valueFunction = nullptr;
    e.scaleFunction[White] = e.scaleFunction[Black] = nullptr;
    e.imbalance = ZeroScore;
    e.defaultScale[White] = e.defaultScale[Black] = ScaleNormal;

    // Clamping keeps the phase within 0 to 128; a material of 9587 gives 5672 * 128 / 11343 = 64.
    const int npm = std::clamp(int(pos.piece_material()), PhaseEndgameLimit, PhaseMidgameLimit);
    e.phase =
        int16_t((npm - PhaseEndgameLimit) * MaterialEntry::PhaseMidgame / (PhaseMidgameLimit - PhaseEndgameLimit));

    if ((e.valueFunction = Endgames.value_function(key)))
        return;

    // Any bare king against at least a rook's worth of pieces, when no exact endgame matched.
    for (Color strong : {White, Black})
        if (!more_than_one(pos.pieces(~strong)) && pos.piece_material(strong) >= RookValueMg) {
            e.valueFunction = &LoneKingValue[strong];
            return;
        }

    // Only the strong side gets the function; the other keeps the normal scale, and the generic
    // rules are skipped.
    if (const EndgameBase<ScaleFactor>* sf = Endgames.scale_function(key)) {
        e.scaleFunction[sf->strongSide] = sf;
        return;
    }

    assign_generic_scaling(e, pos);
    assign_default_scales(e, pos);
    e.imbalance = imbalance(pos);
}

} // namespace

ScaleFactor MaterialEntry::scale_for(const Position& pos, Color c) const {
    if (scaleFunction[c]) {
        const ScaleFactor sf = (*scaleFunction[c])(pos);
        // ScaleNone means the function has no verdict here, so the default applies.
        if (sf != ScaleNone)
            return sf;
    }
    return ScaleFactor(defaultScale[c]);
}

MaterialEntry* probe_material(const Position& pos) {
    const Key key = pos.material_hash();
    MaterialEntry* e = thread_context(pos).material_table->slot(key);
    if (e->key != key) [[unlikely]]
        compute_entry(*e, pos, key);
    return e;
}

} // namespace Eval
