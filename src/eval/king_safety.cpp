// King safety: shelter, enemy checks and attacks on the king zone, and
// pressure on the king's flank.
#include "eval/classical_evaluator.h"
#include "eval/masks.h"
#include "position/position.h"

namespace Eval {

namespace {

// Danger of a safe check by each kind: one checking square / more than one.
constexpr int SafeCheckWeight[PieceTypeCount][2] = {
    {}, {}, {803, 1292}, {639, 974}, {1087, 1878}, {759, 1132},
};

constexpr Score FlankAttackPenalty = pack_score(8, 0);
constexpr Score PawnlessFlankPenalty = pack_score(17, 95);

// Both ends are included, so FileA to FileD gives four files, and a first file past the last gives
// an empty set.
constexpr Bitboard files_between(File first, File last) {
    Bitboard b = 0;
    for (int f = first; f <= last; ++f)
        b |= file_bits(File(f));
    return b;
}

// Indexed by the king's file: a king on the d-file gets files c to f, one on the h-file only f to
// h.
constexpr Bitboard FlankFiles[8] = {
    files_between(FileA, FileC), files_between(FileA, FileD), files_between(FileA, FileD), files_between(FileC, FileF),
    files_between(FileC, FileF), files_between(FileE, FileH), files_between(FileE, FileH), files_between(FileF, FileH),
};

constexpr Bitboard CampRanks =
    rank_bits(Rank1) | rank_bits(Rank2) | rank_bits(Rank3) | rank_bits(Rank4) | rank_bits(Rank5);

} // namespace

// The attack maps, king attacker counts and mobility of both sides are read here, so they must be
// complete before this runs.
template <Color Us>
Score ClassicalEvaluator::king_safety() const {
    constexpr Color Them = ~Us;
    const Square ksq = pos.king_square(Us);

    const Score shelter = king_shelter(pawns, Us, pos);
    Score score = shelter;

    // Squares they attack that we defend at most once, and only with king or queen.
    const Bitboard weak = attackMap[Them][AllPieces] & ~doubleAttackMap[Us]
                          & (~attackMap[Us][AllPieces] | attackMap[Us][King] | attackMap[Us][Queen]);
    // A square they can check from safely: not held by their own piece, and either out of our
    // reach or weak and attacked by them twice.
    const Bitboard safe = ~pos.pieces(Them) & (~attackMap[Us][AllPieces] | (weak & doubleAttackMap[Them]));

    // Our queen is taken off the board so that the lines to the king run through her and checks
    // from behind her still count.
    const Bitboard occupancy = pos.pieces() ^ pos.pieces(Us, Queen);
    const Bitboard rookLines = attacks_of<Rook>(ksq, occupancy);
    const Bitboard bishopLines = attacks_of<Bishop>(ksq, occupancy);

    int kingDanger = 0;
    Bitboard unsafeChecks = 0;

    const Bitboard rookChecks = rookLines & attackMap[Them][Rook] & safe;
    if (rookChecks)
        kingDanger += SafeCheckWeight[Rook][more_than_one(rookChecks)];
    else
        unsafeChecks |= rookLines & attackMap[Them][Rook];

    // Squares our queen covers are refused, and squares already paid as safe rook checks are left
    // out so that they do not count twice.
    const Bitboard queenChecks =
        (rookLines | bishopLines) & attackMap[Them][Queen] & safe & ~attackMap[Us][Queen] & ~rookChecks;
    if (queenChecks)
        kingDanger += SafeCheckWeight[Queen][more_than_one(queenChecks)];

    // Safe queen checks are left out in the same way. If nothing remains, the bishop's squares
    // still count at the lower unsafe rate.
    const Bitboard bishopChecks = bishopLines & attackMap[Them][Bishop] & safe & ~queenChecks;
    if (bishopChecks)
        kingDanger += SafeCheckWeight[Bishop][more_than_one(bishopChecks)];
    else
        unsafeChecks |= bishopLines & attackMap[Them][Bishop];

    const Bitboard knightChecks = StepAttacks[Knight][ksq] & attackMap[Them][Knight];
    if (knightChecks & safe)
        kingDanger += SafeCheckWeight[Knight][more_than_one(knightChecks & safe)];
    else
        unsafeChecks |= knightChecks;

    const Bitboard flank = FlankFiles[file_of(ksq)] & relative_ranks(Us, CampRanks);
    const Bitboard flankAttacked = attackMap[Them][AllPieces] & flank;
    // A doubly attacked square counts twice: four attacked squares, two of them doubly, give 6.
    const int flankAttack = popcount(flankAttacked) + popcount(flankAttacked & doubleAttackMap[Them]);
    const int flankDefense = popcount(attackMap[Us][AllPieces] & flank);

    // Flank attacks enter squared (6 gives 3 * 36 / 8 = 13), while a middlegame shelter of 80
    // takes off 60.
    kingDanger += kingAttackerCount[Them] * kingAttackerWeight[Them] + 183 * popcount(kingZone[Us] & weak)
                  + 148 * popcount(unsafeChecks) + 98 * popcount(pos.king_blockers(Us)) + 69 * kingZoneHits[Them]
                  + 3 * flankAttack * flankAttack / 8 + score_mg(mobilityScore[Them] - mobilityScore[Us])
                  - 873 * !pos.count(Them, Queen) - 100 * bool(attackMap[Us][Knight] & attackMap[Us][King])
                  - 6 * score_mg(shelter) / 8 - 4 * flankDefense + 37;

    // The threshold also keeps a negative danger from being squared into a penalty. A danger of
    // 1000 costs 244 in the middlegame and 62 in the endgame.
    if (kingDanger > 100)
        score -= pack_score(kingDanger * kingDanger / 4096, kingDanger / 16);

    // A pawn of either colour on the flank avoids this penalty.
    if (!(pos.pieces(Pawn) & FlankFiles[file_of(ksq)]))
        score -= PawnlessFlankPenalty;

    score -= FlankAttackPenalty * flankAttack;
    return score;
}

template Score ClassicalEvaluator::king_safety<White>() const;
template Score ClassicalEvaluator::king_safety<Black>() const;

} // namespace Eval
