#include "eval/pawns.h"

#include <algorithm>

#include "eval/masks.h"
#include "eval/thread_context.h"
#include "position/position.h"

namespace Eval {

namespace {

constexpr Score IsolatedPenalty = pack_score(3, 15);
constexpr Score BackwardPenalty = pack_score(9, 22);
constexpr Score DoubledPenalty = pack_score(13, 51);
constexpr Score EarlyDoubledPenalty = pack_score(20, 7);
constexpr Score WeakLeverPenalty = pack_score(4, 58);
constexpr Score UnopposedPenalty = pack_score(13, 24);

// By relative rank; the first and last entries are never reached by a pawn.
constexpr int ConnectedBonus[8] = {0, 5, 7, 11, 23, 48, 87, 0};

// By relative rank; only the fifth and sixth ranks carry a penalty.
constexpr Score BlockedPawnPenalty[8] = {ZeroScore,           ZeroScore,         ZeroScore, ZeroScore,
                                         pack_score(-17, -6), pack_score(-9, 2), ZeroScore, ZeroScore};

// Middlegame only; by edge distance of the file and relative rank.
constexpr int ShelterBonus[4][8] = {
    {-5, 82, 92, 54, 36, 22, 28, 0},
    {-44, 63, 33, -50, -30, -12, -62, 0},
    {-11, 77, 22, -6, 31, 8, -45, 0},
    {-39, -12, -29, -50, -43, -68, -164, 0},
};

// Same indexing as the shelter table, with rank 0 standing for no pawn. The values are subtracted,
// so negative entries raise the score.
constexpr int StormPenalty[4][8] = {
    {87, -288, -168, 96, 47, 44, 46, 0},
    {42, -25, 120, 45, 34, -9, 24, 0},
    {-8, 51, 167, 35, -4, -16, -12, 0},
    {-17, -13, 100, 4, 9, -16, -31, 0},
};

constexpr Score BlockedStormPenalty[8] = {ZeroScore,          ZeroScore,         pack_score(75, 78), pack_score(-8, 16),
                                          pack_score(-6, 10), pack_score(-6, 6), pack_score(0, 2),   ZeroScore};

// Indexed [we have no pawn on the king's file][they have none].
constexpr Score KingFilePenalty[2][2] = {
    {pack_score(-21, 10), pack_score(-7, 1)},
    {pack_score(0, -3), pack_score(9, -4)},
};

template <Color Us>
Score evaluate_pawns(const Position& pos, PawnEntry& e) {
    constexpr Color Them = ~Us;
    constexpr BoardStep Up = pawn_push(Us);
    constexpr BoardStep Down = pawn_push(Them);

    const Bitboard ourPawns = pos.pieces(Us, Pawn);
    const Bitboard theirPawns = pos.pieces(Them, Pawn);
    const Bitboard theirAttacks = pawn_attacks<Them>(theirPawns);
    const Bitboard theirDoubleAttacks = pawn_double_attacks<Them>(theirPawns);

    e.passedSet[Us] = 0;
    e.attackedByPawns[Us] = e.attackSpan[Us] = pawn_attacks<Us>(ourPawns);
    // A refilled entry describes other pawns, so no king square may match the old shelter result.
    e.shelterKingSquare[Us] = NoSquare;
    // Adds to a count shared by both colours: our pawns whose next square holds an enemy pawn or
    // is attacked by two of them.
    e.blockedPawnCount += popcount(shift_up<Us>(ourPawns) & (theirPawns | theirDoubleAttacks));

    // Doubling hurts less while no pawn of ours is in contact with the enemy.
    const bool noContact = !(shift_up<Us>(ourPawns) & (theirPawns | theirAttacks));

    Score score = ZeroScore;
    for (Bitboard b = ourPawns; b;) {
        const Square s = pop_lsb(b);
        const Rank r = relative_rank(Us, s);

        const Bitboard opposed = theirPawns & forward_file(Us, s);
        const Bitboard blocked = theirPawns & square_bb(s + Up);
        const Bitboard stoppers = theirPawns & passed_pawn_span(Us, s);
        const Bitboard lever = theirPawns & PawnAttackSet[Us][s];
        // Enemy pawns this one would attack after a single step. A pawn never stands on the last
        // rank, so the square ahead exists.
        const Bitboard leverPush = theirPawns & PawnAttackSet[Us][s + Up];
        const bool doubled = ourPawns & square_bb(s + Down);
        const Bitboard neighbours = ourPawns & adjacent_files(s);
        const Bitboard phalanx = neighbours & rank_bits(s);
        const Bitboard support = neighbours & rank_bits(s + Down);

        if (doubled && noContact)
            score -= EarlyDoubledPenalty;

        // Seen from their side, the ranks ahead of the next square are our own rank and those
        // behind it. A white pawn on d3 with neighbours on c4 and e4 is backward if a black pawn
        // on e5 guards d4.
        const bool backward = !(neighbours & forward_ranks(Them, s + Up)) && (leverPush | blocked);

        // Pawns held back add only their present attacks to the span; the others add all they
        // could attack while advancing.
        if (!backward && !blocked)
            e.attackSpan[Us] |= pawn_attack_span(Us, s);

        // Passed when no enemy pawn stands in the way except ones it can take now, ones it meets
        // after a step with enough pawns beside it, or a lone blocker that a supporter can
        // challenge. A white pawn on e4 facing only d6 thus needs a pawn on d4 or f4. A pawn of
        // ours ahead on the file rules it out, so only the front one counts.
        const bool passed =
            (stoppers == lever || (stoppers == leverPush && popcount(phalanx) >= popcount(leverPush))
             || (stoppers == blocked && r >= Rank5 && (shift_up<Us>(support) & ~(theirPawns | theirDoubleAttacks))))
            && !(ourPawns & forward_file(Us, s));
        if (passed)
            e.passedSet[Us] |= square_bb(s);

        if (support | phalanx) {
            // An unopposed fourth-rank pawn with one pawn beside it and one supporter gets 11 * 3
            // + 22 = 55 in the middlegame and 55 * 1 / 4 = 13 in the endgame. On the second rank
            // the endgame part is negative.
            const int v = ConnectedBonus[r] * (2 + bool(phalanx) - bool(opposed)) + 22 * popcount(support);
            score += pack_score(v, v * (r - 2) / 4);
        } else if (!neighbours) {
            // An isolated pawn that is opposed, has a pawn of ours behind it and faces no enemy on
            // the adjacent files takes the doubled penalty in place of the isolated one.
            if (opposed && (ourPawns & forward_file(Them, s)) && !(theirPawns & adjacent_files(s)))
                score -= DoubledPenalty;
            else {
                score -= IsolatedPenalty;
                if (!opposed)
                    score -= UnopposedPenalty;
            }
        } else if (backward) {
            score -= BackwardPenalty;
            if (!opposed && edge_distance(file_of(s)) != 0)
                score -= UnopposedPenalty;
        }

        // Support from behind cancels both the doubled penalty and the one for being attacked by
        // two pawns.
        if (!support) {
            if (doubled)
                score -= DoubledPenalty;
            if (more_than_one(lever))
                score -= WeakLeverPenalty;
        }

        // The table's entries are already negative where they penalise, hence the addition.
        if (blocked)
            score += BlockedPawnPenalty[r];
    }
    return score;
}

} // namespace

PawnEntry* probe_pawns(const Position& pos) {
    const Key key = pos.pawn_hash();
    PawnEntry* e = thread_context(pos).pawn_table->slot(key);
    if (e->key == key) [[likely]]
        return e;

    e->key = key;
    e->blockedPawnCount = 0;
    e->structureScore[White] = evaluate_pawns<White>(pos, *e);
    e->structureScore[Black] = evaluate_pawns<Black>(pos, *e);
    return e;
}

Score shelter_at(const PawnEntry& entry, Color us, const Position& pos, Square k) {
    const Color them = ~us;
    // Keeps the pawns on the king's own rank and ahead of it.
    const Bitboard inFront = pos.pieces(Pawn) & ~forward_ranks(them, k);
    // Our pawns under attack by an enemy pawn give no shelter and count as missing.
    const Bitboard ourPawns = inFront & pos.pieces(us) & ~entry.attackedByPawns[them];
    const Bitboard theirPawns = inFront & pos.pieces(them);

    // The rearmost pawn of a set on a file, seen from our side.
    const auto rearmost_rank = [us](Bitboard b) {
        return b ? int(relative_rank(us, us == White ? lsb(b) : msb(b))) : 0;
    };

    Score bonus = pack_score(5, 5);
    // Keeps all three files on the board: a king on a1 is judged on files a to c.
    const File center = std::clamp(file_of(k), FileB, FileG);
    for (File f = center - 1; f <= center + 1; ++f) {
        const int ourRank = rearmost_rank(ourPawns & file_bits(f));
        const int theirRank = rearmost_rank(theirPawns & file_bits(f));
        const int d = edge_distance(f);

        bonus += pack_score(ShelterBonus[d][ourRank], 0);
        // Our pawn is stopped directly by theirs. Without the first test, a missing pawn (rank 0)
        // would match an enemy pawn on our second rank.
        if (ourRank && ourRank == theirRank - 1)
            bonus -= BlockedStormPenalty[theirRank];
        else
            bonus -= pack_score(StormPenalty[d][theirRank], 0);
    }

    bonus -= KingFilePenalty[!(pos.pieces(us, Pawn) & file_bits(k))][!(pos.pieces(them, Pawn) & file_bits(k))];
    return bonus;
}

Score king_shelter(PawnEntry& entry, Color us, const Position& pos) {
    const Square k = pos.king_square(us);
    const int castling = us & pos.castle_rights();
    // The entry already fixes the pawns, so king square and castling rights are all that can
    // change the result.
    if (entry.shelterKingSquare[us] == k && entry.shelterCastling[us] == castling)
        return entry.shelterScore[us];

    entry.shelterKingSquare[us] = k;
    entry.shelterCastling[us] = castling;

    // Where the king may still castle to counts as its shelter if better.
    Score shelter = shelter_at(entry, us, pos, k);
    const auto consider = [&](CastleRights right, Square target) {
        if (pos.can_castle(us & right)) {
            const Score s = shelter_at(entry, us, pos, relative_square(us, target));
            // Only the middlegame part decides, but the endgame part of the chosen square comes
            // with it.
            if (score_mg(s) > score_mg(shelter))
                shelter = s;
        }
    };
    consider(KingSide, SqG1);
    consider(QueenSide, SqC1);

    const Bitboard pawns = pos.pieces(us, Pawn);
    // Starting at 6 caps the distance and also covers having no pawns, which costs 16 * 6 = 96 in
    // the endgame.
    int minDistance = 6;
    if (pawns & StepAttacks[King][k])
        minDistance = 1;
    else
        for (Bitboard b = pawns; b;)
            minDistance = std::min(minDistance, distance(k, pop_lsb(b)));

    // The distance is measured from the king's present square, even when a castling square
    // supplied the shelter.
    return entry.shelterScore[us] = shelter - pack_score(0, 16 * minDistance);
}

} // namespace Eval
