// Attack-map set-up and the piece terms: mobility, outposts, bishop and rook
// placement, weak queens.
#include <algorithm>

#include "eval/classical_evaluator.h"
#include "eval/masks.h"
#include "position/position.h"

namespace Eval {

namespace {

// Rows follow the piece type and columns the number of mobility-zone squares a piece reaches, so a
// row needs one entry more than that piece's largest reach: 9 for a knight, 14 for a bishop, 15
// for a rook and 28 for a queen. Shorter rows are zero-filled, and the first two, which pieces()
// does not read, are empty.
constexpr Score MobilityBonus[PieceTypeCount][28] = {
    {},
    {},
    {pack_score(-62, -79), pack_score(-53, -57), pack_score(-12, -31), pack_score(-3, -17), pack_score(3, 7),
     pack_score(12, 13), pack_score(21, 16), pack_score(28, 21), pack_score(37, 26)},
    {pack_score(-47, -59), pack_score(-20, -25), pack_score(14, -8), pack_score(29, 12), pack_score(39, 21),
     pack_score(53, 40), pack_score(53, 56), pack_score(60, 58), pack_score(62, 65), pack_score(69, 72),
     pack_score(78, 78), pack_score(83, 87), pack_score(91, 88), pack_score(96, 98)},
    {pack_score(-60, -82), pack_score(-24, -15), pack_score(0, 17), pack_score(3, 43), pack_score(4, 72),
     pack_score(14, 100), pack_score(20, 102), pack_score(30, 122), pack_score(41, 133), pack_score(41, 139),
     pack_score(41, 153), pack_score(45, 160), pack_score(57, 165), pack_score(58, 170), pack_score(67, 175)},
    {pack_score(-29, -49), pack_score(-16, -29), pack_score(-8, -8),   pack_score(-8, 17),   pack_score(18, 39),
     pack_score(25, 54),   pack_score(23, 59),   pack_score(37, 73),   pack_score(41, 76),   pack_score(54, 95),
     pack_score(65, 95),   pack_score(68, 101),  pack_score(69, 124),  pack_score(70, 128),  pack_score(70, 132),
     pack_score(70, 133),  pack_score(71, 136),  pack_score(72, 140),  pack_score(74, 147),  pack_score(76, 149),
     pack_score(90, 153),  pack_score(104, 169), pack_score(105, 171), pack_score(106, 171), pack_score(112, 178),
     pack_score(114, 185), pack_score(114, 187), pack_score(119, 221)},
};

constexpr int KingAttackWeight[PieceTypeCount] = {0, 0, 81, 52, 44, 10};

constexpr Score OutpostBonus[PieceTypeCount] = {ZeroScore, ZeroScore, pack_score(57, 38), pack_score(31, 24)};
constexpr Score ReachableOutpostBonus = pack_score(31, 22);
constexpr Score UncontestedOutpostBonus = pack_score(1, 10);
constexpr Score MinorBehindPawnBonus = pack_score(18, 3);
constexpr Score KingProtectorPenalty[PieceTypeCount] = {ZeroScore, ZeroScore, pack_score(8, 9), pack_score(6, 9)};
constexpr Score BishopPawnsPenalty[4] = {pack_score(3, 8), pack_score(3, 9), pack_score(2, 8), pack_score(3, 8)};
constexpr Score BishopXrayPawnsPenalty = pack_score(4, 5);
constexpr Score LongDiagonalBonus = pack_score(45, 0);
constexpr Score CorneredBishopPenalty = pack_score(50, 50);
constexpr Score BishopKingZoneBonus = pack_score(24, 0);
constexpr Score RookKingZoneBonus = pack_score(16, 0);
// Indexed by whether the file is open (else semi-open).
constexpr Score RookFileBonus[2] = {pack_score(19, 6), pack_score(47, 26)};
constexpr Score ClosedFileRookPenalty = pack_score(10, 5);
constexpr Score TrappedRookPenalty = pack_score(55, 13);
constexpr Score WeakQueenPenalty = pack_score(56, 15);

constexpr Bitboard OutpostRanks = rank_bits(Rank4) | rank_bits(Rank5) | rank_bits(Rank6);
constexpr Bitboard LowRanks = rank_bits(Rank2) | rank_bits(Rank3);

} // namespace

// Must run for both colours before pieces() runs for either: pieces<Us> reads the enemy's king
// zone and king attacks, and extends the AllPieces and double-attack maps seeded here. The call
// for Us also seeds the attacker count of Them, since the zone being attacked belongs to Us.
template <Color Us>
void ClassicalEvaluator::initialize() {
    constexpr Color Them = ~Us;
    const Square ksq = pos.king_square(Us);
    const Bitboard ourPawns = pos.pieces(Us, Pawn);
    const Bitboard ourPawnDouble = pawn_double_attacks<Us>(ourPawns);

    // Blocked and undeveloped pawns, king, queens, pinned pieces and squares
    // held by enemy pawns are no useful mobility.
    const Bitboard immobile = ourPawns & (shift_down<Us>(pos.pieces()) | relative_ranks(Us, LowRanks));
    mobilityZone[Us] = ~(immobile | pos.pieces(Us, King, Queen) | pos.king_blockers(Us) | pawns.pawn_attacks(Them));

    attackMap[Us][King] = StepAttacks[King][ksq];
    attackMap[Us][Pawn] = pawns.pawn_attacks(Us);
    attackMap[Us][AllPieces] = attackMap[Us][King] | attackMap[Us][Pawn];
    // The union in AllPieces cannot show overlap, so squares covered by two pawns, or by king and
    // pawn, are recorded here before pieces() adds more.
    doubleAttackMap[Us] = ourPawnDouble | (attackMap[Us][King] & attackMap[Us][Pawn]);

    // Clamping keeps the zone a full three-by-three block at the board's edge: a king on h1 gets
    // centre g2 and a zone of f1 to h3.
    const Square center = make_square(std::clamp(file_of(ksq), FileB, FileG), std::clamp(rank_of(ksq), Rank2, Rank7));
    kingZone[Us] = StepAttacks[King][center] | square_bb(center);

    // This counts zone squares hit by enemy pawns, not the pawns themselves, and pawns add no
    // weight. It uses the full zone, so it has to precede the removal of squares guarded by two of
    // our pawns.
    kingAttackerCount[Them] = popcount(kingZone[Us] & pawns.pawn_attacks(Them));
    kingAttackerWeight[Them] = kingZoneHits[Them] = 0;

    kingZone[Us] &= ~ourPawnDouble;
}

template <Color Us, PieceType Pt>
Score ClassicalEvaluator::pieces() {
    constexpr Color Them = ~Us;
    constexpr BoardStep Up = pawn_push(Us);
    const Square ksq = pos.king_square(Us);
    const Bitboard ourPawns = pos.pieces(Us, Pawn);
    const Bitboard theirPawns = pos.pieces(Them, Pawn);
    const Bitboard pawnsInFront = shift_down<Us>(pos.pieces(Pawn));
    const Bitboard outposts =
        relative_ranks(Us, OutpostRanks) & ~pawns.attack_span(Them) & (pawns.pawn_attacks(Us) | pawnsInFront);

    // Cleared for this type alone, while AllPieces keeps growing across types. Running one type
    // twice for a colour would mark its attacks as doubled.
    attackMap[Us][Pt] = 0;
    Score score = ZeroScore;

    for (Bitboard pieceSet = pos.pieces(Us, Pt); pieceSet;) {
        const Square s = pop_lsb(pieceSet);
        const Bitboard sq = square_bb(s);

        // Sliders see through pieces that would move out of the way to
        // support them: queens for bishops and rooks, own rooks for rooks.
        Bitboard b;
        if constexpr (Pt == Bishop)
            b = attacks_of<Bishop>(s, pos.pieces() ^ pos.pieces(Queen));
        else if constexpr (Pt == Rook)
            b = attacks_of<Rook>(s, pos.pieces() ^ pos.pieces(Queen) ^ pos.pieces(Us, Rook));
        else
            b = attacks_of<Pt>(s, pos.pieces());
        // A pinned piece keeps just the attacks along the line through its king; for a knight that
        // leaves none.
        if (pos.king_blockers(Us) & sq)
            b &= LineSet[ksq][s];

        // Doubles must be taken before b joins the union, otherwise every square in b would count
        // as attacked twice.
        doubleAttackMap[Us] |= attackMap[Us][AllPieces] & b;
        attackMap[Us][AllPieces] |= b;
        attackMap[Us][Pt] |= b;

        // A direct hit on the zone rules out the lesser rook-file and bishop bonuses below, which
        // look past other pieces. The hits count squares next to the enemy king, not zone squares,
        // so a piece can add weight and still add no hits.
        if (b & kingZone[Them]) {
            ++kingAttackerCount[Us];
            kingAttackerWeight[Us] += KingAttackWeight[Pt];
            kingZoneHits[Us] += popcount(b & attackMap[Them][King]);
        } else if (Pt == Rook && (file_bits(s) & kingZone[Them]))
            score += RookKingZoneBonus;
        else if (Pt == Bishop && (attacks_of<Bishop>(s, pos.pieces(Pawn)) & kingZone[Them]))
            score += BishopKingZoneBonus;

        const int mob = popcount(b & mobilityZone[Us]);
        mobilityScore[Us] += MobilityBonus[Pt][mob];

        if constexpr (Pt == Knight || Pt == Bishop) {
            const Bitboard targets = pos.pieces(Them) & ~pos.pieces(Pawn);
            const Bitboard half = (sq & QueenSideFiles) ? QueenSideFiles : KingSideFiles;
            const bool sideOutpost = (outposts & sq) && edge_distance(file_of(s)) <= 1;

            // A knight on an outpost on files a, b, g or h that hits no enemy non-pawn, with at
            // most one of those on its half, gets a bonus per pawn there instead of the full one:
            // five pawns give (5, 50), not (57, 38).
            if (Pt == Knight && sideOutpost && !(b & targets) && !more_than_one(targets & half))
                score += UncontestedOutpostBonus * popcount(pos.pieces(Pawn) & half);
            else if (outposts & sq)
                score += OutpostBonus[Pt];
            else if (Pt == Knight && (b & outposts & ~pos.pieces(Us)))
                score += ReachableOutpostBonus;

            if (pawnsInFront & sq)
                score += MinorBehindPawnBonus;

            score -= KingProtectorPenalty[Pt] * distance(ksq, s);

            if constexpr (Pt == Bishop) {
                const Bitboard sameColor = (DarkSquares & sq) ? DarkSquares : ~DarkSquares;
                const Bitboard blockedCenter = ourPawns & shift_down<Us>(pos.pieces()) & CenterFiles;
                const int unguarded = !(attackMap[Us][Pawn] & sq);
                // The factor is zero when a pawn guards the bishop and no central pawn of ours is
                // blocked. A white bishop on c1 with four own pawns on its square colour, no pawn
                // guard and one blocked central pawn loses 4 * 2 times (2, 8), which is (16, 64).
                score -= BishopPawnsPenalty[edge_distance(file_of(s))] * popcount(ourPawns & sameColor)
                         * (unguarded + popcount(blockedCenter));

                score -= BishopXrayPawnsPenalty * popcount(theirPawns & StepAttacks[Bishop][s]);

                if (more_than_one(attacks_of<Bishop>(s, pos.pieces(Pawn)) & CenterSquares))
                    score += LongDiagonalBonus;

                // A Chess960 bishop in the corner walled in by its own pawn.
                if (pos.is_chess960() && (s == relative_square(Us, SqA1) || s == relative_square(Us, SqH1))) {
                    // The diagonal neighbour towards the centre, b2 for a white bishop on a1. A
                    // blocked square ahead of that pawn raises the penalty from (150, 150) to
                    // (200, 200).
                    const Square shieldPawn = s + Up + (file_of(s) == FileA ? East : West);
                    if (pos.piece_on(shieldPawn) == make_piece(Us, Pawn))
                        score -= CorneredBishopPenalty * (pos.is_empty(shieldPawn + Up) ? 3 : 4);
                }
            }
        }

        if constexpr (Pt == Rook) {
            if (!(ourPawns & file_bits(s)))
                score += RookFileBonus[!(theirPawns & file_bits(s))];
            else {
                if (ourPawns & shift_down<Us>(pos.pieces()) & file_bits(s))
                    score -= ClosedFileRookPenalty;

                // A rook hemmed in on the king's side of the board, worse
                // when the king can no longer castle it free.
                const File kf = file_of(ksq);
                // The file test asks for a rook on the king's outer side: with the king on g1 a
                // rook on h1 qualifies, with the king on b1 a rook on a1. Without castling rights
                // the penalty doubles to (110, 26).
                if (mob <= 3 && (kf < FileE) == (file_of(s) < kf))
                    score -= TrappedRookPenalty * (1 + !pos.can_castle(Us & AnyCastling));
            }
        }

        if constexpr (Pt == Queen) {
            Bitboard pinners;
            if (pos.slider_blockers(pos.pieces(Them, Rook, Bishop), s, pinners))
                score -= WeakQueenPenalty;
        }
    }
    return score;
}

// The templates are defined in this source file, so other sources can link only to the
// instantiations listed here.
template void ClassicalEvaluator::initialize<White>();
template void ClassicalEvaluator::initialize<Black>();
template Score ClassicalEvaluator::pieces<White, Knight>();
template Score ClassicalEvaluator::pieces<White, Bishop>();
template Score ClassicalEvaluator::pieces<White, Rook>();
template Score ClassicalEvaluator::pieces<White, Queen>();
template Score ClassicalEvaluator::pieces<Black, Knight>();
template Score ClassicalEvaluator::pieces<Black, Bishop>();
template Score ClassicalEvaluator::pieces<Black, Rook>();
template Score ClassicalEvaluator::pieces<Black, Queen>();

} // namespace Eval
