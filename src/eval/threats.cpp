// Threats: attacks on weak or insufficiently defended enemy pieces, safe
// pawn attacks and pushes, and pressure on the enemy queen.
#include "eval/classical_evaluator.h"
#include "eval/masks.h"
#include "position/position.h"

namespace Eval {

namespace {

// By the kind of piece attacked.
constexpr Score MinorThreat[PieceTypeCount] = {ZeroScore,          pack_score(5, 32),   pack_score(55, 41),
                                               pack_score(77, 56), pack_score(89, 119), pack_score(79, 162),
                                               ZeroScore};
constexpr Score RookThreat[PieceTypeCount] = {ZeroScore,          pack_score(3, 44), pack_score(37, 68),
                                              pack_score(42, 60), pack_score(0, 39), pack_score(58, 43),
                                              ZeroScore};
constexpr Score KingThreatBonus = pack_score(24, 89);
constexpr Score HangingBonus = pack_score(69, 36);
constexpr Score QueenOnlyDefenderBonus = pack_score(14, 0);
constexpr Score RestrictionBonus = pack_score(7, 7);
constexpr Score SafePawnThreatBonus = pack_score(173, 94);
constexpr Score PawnPushThreatBonus = pack_score(48, 39);
constexpr Score KnightQueenThreatBonus = pack_score(16, 11);
constexpr Score SliderQueenThreatBonus = pack_score(60, 18);

} // namespace

// Reads the finished attack, double-attack and mobility maps, so initialize() and pieces() must
// have run for both White and Black first.
template <Color Us>
Score ClassicalEvaluator::threats() const {
    constexpr Color Them = ~Us;
    const Bitboard nonPawnEnemies = pos.pieces(Them) & ~pos.pieces(Pawn);

    // Squares they hold firmly: pawn-guarded, or guarded twice and not
    // attacked twice by us.
    const Bitboard strong = attackMap[Them][Pawn] | (doubleAttackMap[Them] & ~doubleAttackMap[Us]);
    // A firmly held piece still counts when a knight or bishop attacks it, whereas rook and king
    // threats count against weak pieces alone. A firmly held pawn falls in neither set.
    const Bitboard defended = nonPawnEnemies & strong;
    const Bitboard weak = pos.pieces(Them) & ~strong & attackMap[Us][AllPieces];

    Score score = ZeroScore;
    if (defended | weak) {
        for (Bitboard b = (defended | weak) & (attackMap[Us][Knight] | attackMap[Us][Bishop]); b;)
            score += MinorThreat[type_of(pos.piece_on(pop_lsb(b)))];

        for (Bitboard b = weak & attackMap[Us][Rook]; b;)
            score += RookThreat[type_of(pos.piece_on(pop_lsb(b)))];

        if (weak & attackMap[Us][King])
            score += KingThreatBonus;

        // Applied to weak pieces, this catches those with no defender at all and non-pawns we
        // attack twice; a pawn guarded once does not count even if we attack it twice.
        const Bitboard hanging = ~attackMap[Them][AllPieces] | (nonPawnEnemies & doubleAttackMap[Us]);
        score += HangingBonus * popcount(weak & hanging);
        score += QueenOnlyDefenderBonus * popcount(weak & attackMap[Them][Queen]);
    }

    score += RestrictionBonus * popcount(attackMap[Them][AllPieces] & ~strong & attackMap[Us][AllPieces]);

    const Bitboard safe = ~attackMap[Them][AllPieces] | attackMap[Us][AllPieces];
    const Bitboard ourPawns = pos.pieces(Us, Pawn);
    score += SafePawnThreatBonus * popcount(pawn_attacks<Us>(ourPawns & safe) & nonPawnEnemies);

    constexpr Bitboard ThirdRank = relative_ranks(Us, rank_bits(Rank3));
    // Occupied squares are removed after each step, so a pawn cannot jump a blocker. A single push
    // that lands on the third rank began on the second and may go one further.
    Bitboard pushes = shift_up<Us>(ourPawns) & ~pos.pieces();
    pushes |= shift_up<Us>(pushes & ThirdRank) & ~pos.pieces();
    // Enemy pawn attacks rule a push out even when we cover the square, because the safe set by
    // itself would let it through.
    pushes &= ~attackMap[Them][Pawn] & safe;
    score += PawnPushThreatBonus * popcount(pawn_attacks<Us>(pushes) & nonPawnEnemies);

    if (pos.count(Them, Queen) == 1) {
        const Square q = lsb(pos.pieces(Them, Queen));
        // Queen pressure counts double when we have no queen: two qualifying knight squares score
        // (64, 44) instead of (32, 22).
        const int m = pos.count(Us, Queen) ? 1 : 2;
        const Bitboard safeForUs = mobilityZone[Us] & ~ourPawns & ~strong;

        score += KnightQueenThreatBonus * popcount(attackMap[Us][Knight] & StepAttacks[Knight][q] & safeForUs) * m;

        // Attack sets are symmetric, so the squares a bishop or rook would reach from the queen's
        // square are those from which ours would hit it. The double-attack test below also
        // requires a second attacker of ours on that square.
        const Bitboard sliderHits = (attackMap[Us][Bishop] & attacks_of<Bishop>(q, pos.pieces()))
                                    | (attackMap[Us][Rook] & attacks_of<Rook>(q, pos.pieces()));
        score += SliderQueenThreatBonus * popcount(sliderHits & safeForUs & doubleAttackMap[Us]) * m;
    }
    return score;
}

template Score ClassicalEvaluator::threats<White>() const;
template Score ClassicalEvaluator::threats<Black>() const;

} // namespace Eval
