// The flow of the classical evaluation: material and pawn caches, the piece,
// king, passed-pawn, threat and space terms with two lazy exits, and the final
// blend of middlegame and endgame into one value.
#include "eval/classical.h"

#include <algorithm>
#include <cstdlib>

#include "eval/classical_evaluator.h"
#include "eval/masks.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/scale_factor.h"
#include "eval/thread_context.h"
#include "eval/trace.h"
#include "position/position.h"

namespace Eval {

namespace {

// Past these margins (plus a sixty-fourth of the non-pawn material) the
// remaining terms are not expected to change the verdict.
constexpr int LazyMargin1 = 1565;
constexpr int LazyMargin2 = 1102;
// Added after the score is turned to the mover's view, so it favours the side to move for either
// colour.
constexpr int Tempo = 28;

bool far_from_balance(const Position& pos, Score score, int margin) {
    // Compares the mean of both phases with a margin that grows with material: with 12000 of
    // pieces, LazyMargin1 becomes 1565 + 187 = 1752.
    return std::abs(score_mg(score) + score_eg(score)) / 2 > margin + pos.piece_material() / 64;
}

constexpr int sign(int x) { return (x > 0) - (x < 0); }

void record(TraceTerm term, Score white, Score black) {
    TraceTable[term][White] = white;
    TraceTable[term][Black] = black;
}

// Drawishness adjustment, scale factor, phase blend, rounding, side to move
// and tempo.
template <bool Trace>
Value final_value(const Position& pos, const MaterialEntry& material, const PawnEntry& pawns, Score score) {
    int mg = score_mg(score), eg = score_eg(score);

    const Square whiteKing = pos.king_square(White), blackKing = pos.king_square(Black);
    // File distance plus a rank difference signed from White's side: kings on e1 and e8 give 0 - 7
    // = -7, kings on a4 and h5 give 7 - 1 = 6.
    const int outflanking =
        std::abs(file_of(whiteKing) - file_of(blackKing)) + (rank_of(whiteKing) - rank_of(blackKing));
    const bool bothFlanks = (pos.pieces(Pawn) & QueenSideFiles) && (pos.pieces(Pawn) & KingSideFiles);
    const bool almostUnwinnable = outflanking < 0 && !bothFlanks;
    const bool infiltration = rank_of(whiteKing) > Rank4 || rank_of(blackKing) < Rank5;

    // The flags count as 0 or 1. With 16 pawns on both flanks, none passed, pieces on the board
    // and kings on e1 and e8, this is 192 - 63 + 21 - 110 = 40.
    const int complexity = 9 * popcount(pawns.passed_pawns(White) | pawns.passed_pawns(Black))
                           + 12 * popcount(pos.pieces(Pawn)) + 9 * outflanking + 21 * bothFlanks + 24 * infiltration
                           + 51 * !pos.piece_material() - 43 * almostUnwinnable - 110;

    // Each part moves towards zero, never past it.
    const int u = sign(mg) * std::clamp(complexity + 50, -std::abs(mg), 0);
    // Negative complexity can at most cancel the endgame part: eg 30 with complexity -80 moves by
    // -30, to 0. Positive complexity enlarges it, whereas the middlegame clamp has 0 as its upper
    // bound and can only shrink mg.
    const int v = sign(eg) * std::max(complexity, -std::abs(eg));
    const int egBefore = eg;
    mg += u;
    eg += v;

    // Uses the adjusted eg, so the scale factor is asked for the side that is ahead after the
    // correction; an eg of exactly 0 counts as Black.
    const int sf = scale_factor(pos, material, pawns, eg > 0 ? White : Black);
    const int phase = material.phase;
    // A phase of PhaseMidgame leaves only mg and a phase of 0 leaves only the scaled eg. The
    // division by ScaleNormal applies to the endgame product alone.
    int x = mg * phase + sf * (MaterialEntry::PhaseMidgame - phase) * eg / ScaleNormal;
    x /= MaterialEntry::PhaseMidgame;
    // Integer division truncates towards zero, so 47 becomes 32 and -47 becomes -32, which treats
    // both colours alike.
    x = x / 16 * 16;

    if constexpr (Trace) {
        const int scaledEg = eg * sf / ScaleNormal;
        record(WinnableTerm, pack_score(u, scaledEg - egBefore), ZeroScore);
        record(TotalTerm, pack_score(mg, scaledEg), ZeroScore);
    }
    return Value((pos.side_to_move() == White ? x : -x) + Tempo);
}

// White's minus black's value of one term, recorded when tracing.
template <bool Trace>
Score difference(TraceTerm term, Score white, Score black) {
    if constexpr (Trace)
        record(term, white, black);
    return white - black;
}

template <bool Trace>
Value evaluate(const Position& pos) {
    const MaterialEntry& material = *probe_material(pos);
    if (material.has_value_function())
        return material.evaluate(pos);

    PawnEntry& pawns = *probe_pawns(pos);
    Score score = pos.psq_score() + material.imbalance + thread_context(pos).contempt + pawns.structure_score(White)
                  - pawns.structure_score(Black);

    ClassicalEvaluator ev(pos, material, pawns);
    if (!far_from_balance(pos, score, LazyMargin1)) {
        ev.initialize<White>();
        ev.initialize<Black>();

        score += difference<Trace>(KnightsTerm, ev.pieces<White, Knight>(), ev.pieces<Black, Knight>());
        score += difference<Trace>(BishopsTerm, ev.pieces<White, Bishop>(), ev.pieces<Black, Bishop>());
        score += difference<Trace>(RooksTerm, ev.pieces<White, Rook>(), ev.pieces<Black, Rook>());
        score += difference<Trace>(QueensTerm, ev.pieces<White, Queen>(), ev.pieces<Black, Queen>());
        score += ev.mobility(White) - ev.mobility(Black);

        score += difference<Trace>(KingSafetyTerm, ev.king_safety<White>(), ev.king_safety<Black>());
        score += difference<Trace>(PassedTerm, ev.passed<White>(), ev.passed<Black>());

        if (!far_from_balance(pos, score, LazyMargin2)) {
            score += difference<Trace>(ThreatsTerm, ev.threats<White>(), ev.threats<Black>());
            score += difference<Trace>(SpaceTerm, ev.space<White>(), ev.space<Black>());
        }
    }

    if constexpr (Trace) {
        record(MaterialTerm, pos.psq_score(), ZeroScore);
        record(ImbalanceTerm, material.imbalance, ZeroScore);
        record(PawnsTerm, pawns.structure_score(White), pawns.structure_score(Black));
        record(MobilityTerm, ev.mobility(White), ev.mobility(Black));
    }
    return final_value<Trace>(pos, material, pawns, score);
}

} // namespace

Value classical_value(const Position& pos) { return evaluate<false>(pos); }

Value traced_classical_value(const Position& pos) { return evaluate<true>(pos); }

} // namespace Eval
