/*
 * Judges positions with few pieces by fixed rules. Value functions work out a result from the
 * strong side's view and turn it round for the side to move, while scaling functions return a
 * factor, or ScaleNone when they have no verdict. Start-up registration builds one object per
 * strong colour and files it under its material key; the constant arrays hold the functions that
 * no single key can describe. The functions read pieces with lsb without checking that they exist,
 * so a caller must match the function and strong colour to the material on the board.
 */
#include "eval/endgames.h"

#include <algorithm>
#include <cstdlib>

#include "core/bitboard.h"
#include "eval/kpk_bitbase.h"
#include "eval/masks.h"
#include "movegen/movegen.h"
#include "position/position.h"

namespace Eval {

// Empty until register_endgames runs; before that every lookup returns nullptr.
EndgameRegistry Endgames;

const Endgame<LoneKing> LoneKingValue[ColorCount] = {Endgame<LoneKing>(White), Endgame<LoneKing>(Black)};
const Endgame<BishopPawns> BishopPawnsScale[ColorCount] = {Endgame<BishopPawns>(White), Endgame<BishopPawns>(Black)};
const Endgame<QueenVsRookPawns> QueenVsRookPawnsScale[ColorCount] = {Endgame<QueenVsRookPawns>(White),
                                                                     Endgame<QueenVsRookPawns>(Black)};
const Endgame<PawnsOnly> PawnsOnlyScale[ColorCount] = {Endgame<PawnsOnly>(White), Endgame<PawnsOnly>(Black)};
const Endgame<PawnVsPawn> PawnVsPawnScale[ColorCount] = {Endgame<PawnVsPawn>(White), Endgame<PawnVsPawn>(Black)};

namespace {

// Pushes the weak king towards the edge (and harder into a corner).
int edge_drive(Square s) {
    // Both distances count from the nearest edge and run from 0 to 3. A corner gives 90, and a
    // centre square with 3 and 3 gives 90 - (31 + 31) = 28, so the result stays positive. Each
    // half is rounded down separately.
    const int fd = edge_distance(file_of(s));
    const int rd = std::min(int(rank_of(s)), int(Rank8 - rank_of(s)));
    return 90 - (7 * fd * fd / 2 + 7 * rd * rd / 2);
}

// Adjacent kings give 120 and kings seven apart give 0. king_farness runs the opposite way over
// the same range, so the two always sum to 120.
int king_closeness(Square a, Square b) { return 140 - 20 * distance(a, b); }
int king_farness(Square a, Square b) { return 20 * distance(a, b) - 20; }

int file_distance(Square a, Square b) { return std::abs(file_of(a) - file_of(b)); }
int rank_distance(Square a, Square b) { return std::abs(rank_of(a) - rank_of(b)); }

// Maps s into the view where the strong side plays white with its (single)
// pawn on files a-d.
Square normalize(const Position& pos, Color strong, Square s) {
    // The mirror is decided by the strong pawn, not by s, so every square of one position must
    // pass through here to keep its relation to the others. With Black strong and a pawn on g4,
    // the file flip gives b4 and the rank flip b5. Needs at least one strong pawn.
    if (file_of(lsb(pos.pieces(strong, Pawn))) >= FileE)
        s = Square(s ^ 7);
    return strong == White ? s : flip_rank(s);
}

// The value functions compute from the strong side's view; this last step negates the result when
// the weak side is to move.
Value for_side_to_move(const Position& pos, Color strong, int result) {
    return Value(strong == pos.side_to_move() ? result : -result);
}

} // namespace

// ---- Value functions ----

template <>
Value Endgame<KNNK>::operator()(const Position&) const {
    // Two knights cannot force mate against a bare king, so the squares do not matter.
    return DrawValue;
}

template <>
Value Endgame<LoneKing>::operator()(const Position& pos) const {
    // Stalemate has to be caught before the sums below, which would score it as a large advantage.
    // Moves are generated only when the weak side is to move, which keeps the other case cheap.
    if (pos.side_to_move() == weakSide && MoveList<Legal>(pos).size() == 0)
        return DrawValue;

    const Square strongKing = pos.king_square(strongSide);
    const Square weakKing = pos.king_square(weakSide);
    int result = PawnValueEg * pos.count(strongSide, Pawn) + pos.piece_material(strongSide) + edge_drive(weakKing)
                 + king_closeness(strongKing, weakKing);

    // Only material that can force mate earns the known-win bonus: a queen, a rook, bishop and
    // knight, or bishops on both square colours. Two bishops of one colour, two knights or bare
    // pawns keep the plain sum. The cap keeps the result below the range reserved for tablebase
    // wins.
    const Bitboard bishops = pos.pieces(strongSide, Bishop);
    if (pos.count(strongSide, Queen) || pos.count(strongSide, Rook)
        || (pos.count(strongSide, Bishop) && pos.count(strongSide, Knight))
        || ((bishops & DarkSquares) && (bishops & ~DarkSquares)))
        result = std::min(result + int(KnownWinValue), int(TbWinInMaxPlyValue) - 1);

    return for_side_to_move(pos, strongSide, result);
}

// Mate with bishop and knight: drive the king to a corner of the bishop's colour.
template <>
Value Endgame<KBNK>::operator()(const Position& pos) const {
    const Square strongKing = pos.king_square(strongSide);
    const Square weakKing = pos.king_square(weakSide);
    const Square bishop = lsb(pos.pieces(strongSide, Bishop));
    // For a light-squared bishop the weak king's file is mirrored, so that the corners to aim for
    // are a1 and h8 in both cases. A king on a8 becomes h8 and counts as being in the right
    // corner.
    const Square k = opposite_colors(bishop, SqA1) ? Square(weakKing ^ 7) : weakKing;

    // The absolute term is the distance from the a8-h1 diagonal: 0 on it, 7 on a1 or h8, worth up
    // to 2940. At 420 a step it outweighs the king distance at 20 a step, so driving to the
    // correct corner comes before closing in.
    const int result =
        KnownWinValue + 3520 + 140 + 420 * std::abs(7 - rank_of(k) - file_of(k)) - 20 * distance(strongKing, weakKing);
    return for_side_to_move(pos, strongSide, result);
}

// The squares and the side to move are all mapped so that the strong side is White, the only view
// in which the bitbase is probed here. White as side therefore means that the strong side moves,
// whatever its real colour.
template <>
Value Endgame<KPK>::operator()(const Position& pos) const {
    const Square strongKing = normalize(pos, strongSide, pos.king_square(strongSide));
    const Square weakKing = normalize(pos, strongSide, pos.king_square(weakSide));
    const Square pawn = normalize(pos, strongSide, lsb(pos.pieces(strongSide, Pawn)));
    const Color side = strongSide == pos.side_to_move() ? White : Black;

    if (!probe_kpk(strongKing, pawn, weakKing, side))
        return DrawValue;
    // The pawn's rank adds a point for each step forward, so among won positions the one with the
    // further pawn scores higher.
    return for_side_to_move(pos, strongSide, KnownWinValue + PawnValueEg + rank_of(pawn));
}

// Rook against pawn: won unless the pawn is far advanced and well supported.
template <>
Value Endgame<KRKP>::operator()(const Position& pos) const {
    const Square strongKing = pos.king_square(strongSide);
    const Square weakKing = pos.king_square(weakSide);
    const Square rook = lsb(pos.pieces(strongSide, Rook));
    const Square pawn = lsb(pos.pieces(weakSide, Pawn));
    // The pawn belongs to the weak side, so it promotes on that side's last rank, which is the
    // strong side's first.
    const Square promotion = make_square(file_of(pawn), relative_rank(weakSide, Rank8));
    const int strongToMove = pos.side_to_move() == strongSide;

    int result;
    // The cases run from clear win to near draw, and the first match decides. The strong king
    // standing in the pawn's path wins, as does a weak king too far from both pawn and rook; the
    // pawn distance it needs is 3, or 4 when the weak side moves first. A pawn escorted deep into
    // the strong side's ranks with the strong king far off leaves only 80 less 8 per step.
    if (forward_file(strongSide, strongKing) & square_bb(pawn))
        result = RookValueEg - distance(strongKing, pawn);
    else if (distance(weakKing, pawn) >= 3 + !strongToMove && distance(weakKing, rook) >= 3)
        result = RookValueEg - distance(strongKing, pawn);
    else if (relative_rank(strongSide, weakKing) <= Rank3 && distance(weakKing, pawn) == 1
             && relative_rank(strongSide, strongKing) >= Rank4 && distance(strongKing, pawn) > 2 + strongToMove)
        result = 80 - 8 * distance(strongKing, pawn);
    else {
        // Unclear races compare how soon each king reaches the square in front of the pawn, and
        // credit the steps the pawn still needs. With distances 4 for the strong king, 1 for the
        // weak king and 2 to promotion the result is 200 - 8 * (4 - 1 - 2) = 192.
        const Square next = pawn + pawn_push(weakSide);
        result = 200 - 8 * (distance(strongKing, next) - distance(weakKing, next) - distance(pawn, promotion));
    }
    return for_side_to_move(pos, strongSide, result);
}

// Usually a draw, so material is left out and only the weak king's nearness to the edge counts, at
// most 90.
template <>
Value Endgame<KRKB>::operator()(const Position& pos) const {
    return for_side_to_move(pos, strongSide, edge_drive(pos.king_square(weakSide)));
}

// Rook against knight: the weak king is driven to the edge and away from its knight.
template <>
Value Endgame<KRKN>::operator()(const Position& pos) const {
    const Square weakKing = pos.king_square(weakSide);
    const Square knight = lsb(pos.pieces(weakSide, Knight));
    // A knight beside its king adds nothing and one seven squares away adds 120, since a separated
    // knight is easier to trap.
    return for_side_to_move(pos, strongSide, edge_drive(weakKing) + king_farness(weakKing, knight));
}

// Queen against pawn: won unless a bishop or rook pawn on its seventh rank is
// supported by its king, which usually draws.
template <>
Value Endgame<KQKP>::operator()(const Position& pos) const {
    const Square strongKing = pos.king_square(strongSide);
    const Square weakKing = pos.king_square(weakSide);
    const Square pawn = lsb(pos.pieces(weakSide, Pawn));
    const File f = file_of(pawn);

    // King closeness alone, at most 120, is what remains in the drawish case. The queen-minus-pawn
    // bonus is added as soon as one of the three drawing conditions fails: seventh rank, king
    // beside the pawn, or a file of a, c, f or h, where stalemate tricks help the defender.
    int result = king_closeness(strongKing, weakKing);
    if (relative_rank(weakSide, pawn) != Rank7 || distance(weakKing, pawn) != 1
        || !(f == FileA || f == FileC || f == FileF || f == FileH))
        result += QueenValueEg - PawnValueEg;
    return for_side_to_move(pos, strongSide, result);
}

// The material difference is the base; the edge and king terms give the search a slope to follow,
// because the win takes long manoeuvring.
template <>
Value Endgame<KQKR>::operator()(const Position& pos) const {
    const Square strongKing = pos.king_square(strongSide);
    const Square weakKing = pos.king_square(weakSide);
    const int result = QueenValueEg - RookValueEg + edge_drive(weakKing) + king_closeness(strongKing, weakKing);
    return for_side_to_move(pos, strongSide, result);
}

// Two knights against pawn: winnable chances grow as the pawn stays back.
template <>
Value Endgame<KNNKP>::operator()(const Position& pos) const {
    const Square weakKing = pos.king_square(weakSide);
    const Square pawn = lsb(pos.pieces(weakSide, Pawn));
    // The edge term counts double, up to 180, because mate needs the king near the edge. A pawn on
    // its second rank costs 10 and one on its seventh costs 60.
    const int result = PawnValueEg + 2 * edge_drive(weakKing) - 10 * relative_rank(weakSide, pawn);
    return for_side_to_move(pos, strongSide, result);
}

// ---- Scaling functions ----

// Bishop and pawns: a rook pawn with the wrong bishop, or a b/g-file fortress.
template <>
ScaleFactor Endgame<BishopPawns>::operator()(const Position& pos) const {
    const Bitboard strongPawns = pos.pieces(strongSide, Pawn);
    const Bitboard allPawns = pos.pieces(Pawn);
    const Square strongKing = pos.king_square(strongSide);
    const Square weakKing = pos.king_square(weakSide);
    const Square bishop = lsb(pos.pieces(strongSide, Bishop));

    // True when all strong pawns share one rook file; at least one must exist for the lsb below.
    // White pawns on the a-file with a dark-squared bishop draw if the weak king is on or next to
    // a8, since the bishop can never attack that light square.
    if (!(strongPawns & ~FileABits) || !(strongPawns & ~FileHBits)) {
        const Square promotion = relative_square(strongSide, make_square(file_of(lsb(strongPawns)), Rank8));
        if (opposite_colors(promotion, bishop) && distance(promotion, weakKing) <= 1)
            return ScaleDraw;
    }

    // The fortress needs every pawn of both sides on the one file and a weak side with nothing but
    // king and pawns.
    if ((!(allPawns & ~file_bits(FileB)) || !(allPawns & ~file_bits(FileG))) && !pos.piece_material(weakSide)
        && pos.count(weakSide, Pawn) >= 1) {
        const Bitboard weakPawns = pos.pieces(weakSide, Pawn);
        // Picks the weak pawn nearest its own back rank. It must still be on its starting square
        // with a strong pawn directly in front, as with a white pawn on b6 against b7, and the
        // bishop must be unable to attack it unless the strong side has just one pawn.
        const Square weakPawn = strongSide == White ? msb(weakPawns) : lsb(weakPawns);
        if (relative_rank(strongSide, weakPawn) == Rank7 && (strongPawns & square_bb(weakPawn + pawn_push(weakSide)))
            && (opposite_colors(bishop, weakPawn) || pos.count(strongSide, Pawn) == 1)) {
            const int weakKingDistance = distance(weakPawn, weakKing);
            // The weak king has to be at home, within two squares of its pawn and no further from
            // it than the strong king, or the pawn could be won.
            if (relative_rank(strongSide, weakKing) >= Rank7 && weakKingDistance <= 2
                && weakKingDistance <= distance(weakPawn, strongKing))
                return ScaleDraw;
        }
    }
    return ScaleNone;
}

// Queen against rook and pawns: the rook on its third rank guarded by a pawn
// next to the king is a known fortress.
template <>
ScaleFactor Endgame<QueenVsRookPawns>::operator()(const Position& pos) const {
    const Square strongKing = pos.king_square(strongSide);
    const Square weakKing = pos.king_square(weakSide);
    const Square rook = lsb(pos.pieces(weakSide, Rook));

    // All ranks are seen from the weak side. PawnAttackSet of the strong colour, taken from the
    // rook's square, gives the squares from which a weak pawn guards the rook. With White weak and
    // a rook on e3 these are d2 and f2, and a king on g1 supports the one on f2.
    if (relative_rank(weakSide, weakKing) <= Rank2 && relative_rank(weakSide, strongKing) >= Rank4
        && relative_rank(weakSide, rook) == Rank3
        && (pos.pieces(weakSide, Pawn) & StepAttacks[King][weakKing] & PawnAttackSet[strongSide][rook]))
        return ScaleDraw;
    return ScaleNone;
}

// Rook and pawn against rook: the known drawing set-ups (Philidor, back-rank
// defence, short-side defence) and a few clear wins.
template <>
ScaleFactor Endgame<KRPKR>::operator()(const Position& pos) const {
    // Everything below relies on this view: the pawn moves North, promotes on the eighth rank, and
    // a lower square number on the same file means behind it.
    const Square strongKing = normalize(pos, strongSide, pos.king_square(strongSide));
    const Square weakKing = normalize(pos, strongSide, pos.king_square(weakSide));
    const Square strongRook = normalize(pos, strongSide, lsb(pos.pieces(strongSide, Rook)));
    const Square weakRook = normalize(pos, strongSide, lsb(pos.pieces(weakSide, Rook)));
    const Square pawn = normalize(pos, strongSide, lsb(pos.pieces(strongSide, Pawn)));

    const File f = file_of(pawn);
    const Rank r = rank_of(pawn);
    const Square promotion = make_square(f, Rank8);
    // One when the strong side is to move; added to or taken from distances below to account for
    // the extra tempo.
    const int t = pos.side_to_move() == strongSide;

    // The third-rank defence: the weak rook holds the sixth rank, or can still get there because
    // the pawn is far back and the strong rook does not occupy it. The strong king must not have
    // passed the fifth rank.
    if (r <= Rank5 && distance(weakKing, promotion) <= 1 && strongKing <= SqH5
        && (rank_of(weakRook) == Rank6 || (r <= Rank3 && rank_of(strongRook) != Rank6)))
        return ScaleDraw;

    // Once the pawn is on the sixth rank the rook has to check from behind, or from at least three
    // files away with the move. The strong king must not be able to reach the seventh rank, hence
    // the tempo in its rank.
    if (r == Rank6 && distance(weakKing, promotion) <= 1 && rank_of(strongKing) + t <= Rank6
        && (rank_of(weakRook) == Rank1 || (!t && file_distance(weakRook, pawn) >= 3)))
        return ScaleDraw;

    if (r >= Rank6 && weakKing == promotion && rank_of(weakRook) == Rank1 && (!t || distance(strongKing, pawn) >= 2))
        return ScaleDraw;

    // The strong rook is tied to a8 in front of its own pawn, while the weak king on g7 or h7
    // avoids a skewer and the weak rook attacks the pawn from behind.
    if (pawn == SqA7 && strongRook == SqA8 && (weakKing == SqH7 || weakKing == SqG7) && file_of(weakRook) == FileA
        && (rank_of(weakRook) <= Rank3 || file_of(strongKing) >= FileD || rank_of(strongKing) <= Rank5))
        return ScaleDraw;

    // The king blocks the pawn directly and the strong king is too far, even after a move, to
    // attack either the blocker's rook or support the pawn.
    if (r <= Rank5 && weakKing == pawn + North && distance(strongKing, pawn) - t >= 2
        && distance(strongKing, weakRook) - t >= 2)
        return ScaleDraw;

    // The rook supports the pawn from behind and the strong king wins the race to the promotion
    // square. Factors above ScaleNormal raise the score: a king one step from promotion gives 128
    // - 2 = 126.
    if (r == Rank7 && f != FileA && file_of(strongRook) == f && strongRook != promotion
        && distance(strongKing, promotion) < distance(weakKing, promotion) - 2 + t
        && distance(strongKing, promotion) < distance(weakKing, strongRook) + t)
        return ScaleFactor(ScaleMax - 2 * distance(strongKing, promotion));

    // The same win with the pawn further back, which must also win the race for its next square.
    // Each missing pawn step costs 8: three steps to go and a king two from promotion give 128 -
    // 24 - 4 = 100.
    const Square next = pawn + North;
    if (f != FileA && file_of(strongRook) == f && strongRook < pawn
        && distance(strongKing, promotion) < distance(weakKing, promotion) - 2 + t
        && distance(strongKing, next) < distance(weakKing, next) - 2 + t
        && (distance(weakKing, strongRook) + t >= 3
            || (distance(strongKing, promotion) < distance(weakKing, strongRook) + t
                && distance(strongKing, next) < distance(weakKing, pawn) + t)))
        return ScaleFactor(ScaleMax - 8 * distance(pawn, promotion) - 2 * distance(strongKing, promotion));

    // A pawn that has not passed the fourth rank is hard to bring home against a king in front of
    // it. On a neighbouring file the strong king must be more than two away, and a distance of 3
    // gives 24 - 6 = 18 out of 64.
    if (r <= Rank4 && weakKing > pawn) {
        if (file_of(weakKing) == f)
            return ScaleFactor(10);
        if (file_distance(weakKing, pawn) == 1 && distance(strongKing, weakKing) > 2)
            return ScaleFactor(24 - 2 * distance(strongKing, weakKing));
    }
    return ScaleNone;
}

// Rook and rook pawn against bishop: drawish when the bishop controls the
// promotion path and the king is in front.
template <>
ScaleFactor Endgame<KRPKB>::operator()(const Position& pos) const {
    if (!(pos.pieces(Pawn) & (FileABits | FileHBits)))
        return ScaleNone;

    const Square weakKing = pos.king_square(weakSide);
    const Square bishop = lsb(pos.pieces(weakSide, Bishop));
    const Square pawn = lsb(pos.pieces(strongSide, Pawn));
    const Rank rr = relative_rank(strongSide, pawn);
    const BoardStep push = pawn_push(strongSide);

    if (rr == Rank5 && !opposite_colors(bishop, pawn)) {
        // Three pushes from the fifth rank reach the promotion square. A weak king within two of
        // it brings the factor down to 24, except when it stands on that square with the strong
        // king two ranks directly below, in opposition.
        const int d = distance(pawn + 3 * push, weakKing);
        if (d <= 2 && !(d == 0 && weakKing == pos.king_square(strongSide) + 2 * push))
            return ScaleFactor(24);
        return ScaleFactor(48);
    }

    // The bishop must bear on the square just in front of the pawn from at least two files away.
    // This table takes no occupancy, so pieces in between are not considered.
    if (rr == Rank6 && distance(pawn + 2 * push, weakKing) <= 1
        && (StepAttacks[Bishop][bishop] & square_bb(pawn + push)) && file_distance(bishop, pawn) >= 2)
        return ScaleFactor(8);
    return ScaleNone;
}

// Two pawns against one in a rook ending, no passer, weak king in front.
template <>
ScaleFactor Endgame<KRPPKRP>::operator()(const Position& pos) const {
    const Bitboard strongPawns = pos.pieces(strongSide, Pawn);
    const Bitboard weakPawns = pos.pieces(weakSide, Pawn);
    const Square p1 = lsb(strongPawns);
    const Square p2 = msb(strongPawns);
    const Square weakKing = pos.king_square(weakSide);

    // A strong pawn with no weak pawn in its span is passed, and then no scaling applies.
    if (!(weakPawns & passed_pawn_span(strongSide, p1)) || !(weakPawns & passed_pawn_span(strongSide, p2)))
        return ScaleNone;

    // The king must be beyond the more advanced pawn and within one file of both. Ranks count from
    // zero, so a leading pawn on the fourth rank gives 7 * 3 = 21 out of 64.
    const Rank r = std::max(relative_rank(strongSide, p1), relative_rank(strongSide, p2));
    if (file_distance(weakKing, p1) <= 1 && file_distance(weakKing, p2) <= 1 && relative_rank(strongSide, weakKing) > r)
        return ScaleFactor(7 * r);
    return ScaleNone;
}

// Rook pawns only, with the weak king in front of all of them.
template <>
ScaleFactor Endgame<PawnsOnly>::operator()(const Position& pos) const {
    const Bitboard strongPawns = pos.pieces(strongSide, Pawn);
    const Square weakKing = pos.king_square(weakSide);

    // The king's span covers its own and the neighbouring files, so it cannot hold both rook
    // files; passing both tests puts all the pawns on one edge.
    if (!(strongPawns & ~(FileABits | FileHBits)) && !(strongPawns & ~passed_pawn_span(weakSide, weakKing)))
        return ScaleDraw;
    return ScaleNone;
}

// Bishop and pawn against bishop: the king blocking on a square the bishop
// cannot reach, or opposite-coloured bishops.
template <>
ScaleFactor Endgame<KBPKB>::operator()(const Position& pos) const {
    const Square pawn = lsb(pos.pieces(strongSide, Pawn));
    const Square strongBishop = lsb(pos.pieces(strongSide, Bishop));
    const Square weakBishop = lsb(pos.pieces(weakSide, Bishop));
    const Square weakKing = pos.king_square(weakSide);

    // A blocking king cannot be driven off a square the strong bishop does not reach. On the
    // bishop's colour the block counts only up to the sixth rank, where the king still has room
    // behind it.
    if ((forward_file(strongSide, pawn) & square_bb(weakKing))
        && (opposite_colors(weakKing, strongBishop) || relative_rank(strongSide, weakKing) <= Rank6))
        return ScaleDraw;
    if (opposite_colors(strongBishop, weakBishop))
        return ScaleDraw;
    return ScaleNone;
}

// Two pawns against opposite-coloured bishops: drawn when the king blocks
// on a square of the wrong colour for the strong bishop.
template <>
ScaleFactor Endgame<KBPPKB>::operator()(const Position& pos) const {
    const Square strongBishop = lsb(pos.pieces(strongSide, Bishop));
    const Square weakBishop = lsb(pos.pieces(weakSide, Bishop));
    if (!opposite_colors(strongBishop, weakBishop))
        return ScaleNone;

    const Square weakKing = pos.king_square(weakSide);
    const Bitboard strongPawns = pos.pieces(strongSide, Pawn);
    const Square p1 = msb(strongPawns);
    const Square p2 = lsb(strongPawns);
    const BoardStep push = pawn_push(strongSide);

    // block1 is the square in front of the leading pawn, block2 the square beside that pawn on the
    // other pawn's file. White pawns on d5 and e4 give d6 and e5, both of one colour, so a king on
    // one and a bishop guarding the other can stop both pawns.
    Square block1, block2;
    if (relative_rank(strongSide, p1) < relative_rank(strongSide, p2)) {
        block1 = p2 + push;
        block2 = make_square(file_of(p1), rank_of(p2));
    } else {
        block1 = p1 + push;
        block2 = make_square(file_of(p2), rank_of(p1));
    }

    switch (file_distance(p1, p2)) {
    // Doubled pawns need only one blocker, anywhere on the file from block1 onwards.
    case 0:
        if (file_of(weakKing) == file_of(block1)
            && relative_rank(strongSide, weakKing) >= relative_rank(strongSide, block1)
            && opposite_colors(weakKing, strongBishop))
            return ScaleDraw;
        return ScaleNone;

    case 1: {
        const Bitboard bishopAttacks = attacks_of<Bishop>(weakBishop, pos.pieces());
        // With the king on block1 the bishop must hold block2, unless the rear pawn is two or more
        // ranks behind. With the king on block2 there is no such exception.
        if (weakKing == block1 && opposite_colors(weakKing, strongBishop)
            && (weakBishop == block2 || (bishopAttacks & square_bb(block2)) || rank_distance(p1, p2) >= 2))
            return ScaleDraw;
        if (weakKing == block2 && opposite_colors(weakKing, strongBishop)
            && (weakBishop == block1 || (bishopAttacks & square_bb(block1))))
            return ScaleDraw;
        return ScaleNone;
    }

    // With a file or more between the pawns one king cannot block both, so no draw is claimed.
    default: return ScaleNone;
    }
}

// Bishop and pawn against knight: the king in front of the pawn holds.
template <>
ScaleFactor Endgame<KBPKN>::operator()(const Position& pos) const {
    const Square pawn = lsb(pos.pieces(strongSide, Pawn));
    const Square strongBishop = lsb(pos.pieces(strongSide, Bishop));
    const Square weakKing = pos.king_square(weakSide);

    // The same blockade rule as in KBPKB; the knight's square plays no part.
    if (file_of(weakKing) == file_of(pawn) && relative_rank(strongSide, pawn) < relative_rank(strongSide, weakKing)
        && (opposite_colors(weakKing, strongBishop) || relative_rank(strongSide, weakKing) <= Rank6))
        return ScaleDraw;
    return ScaleNone;
}

// One pawn each: judge the strong pawn by the bitbase, ignoring the weak
// pawn, unless it is already far advanced off the rook file.
template <>
ScaleFactor Endgame<PawnVsPawn>::operator()(const Position& pos) const {
    const Square strongKing = normalize(pos, strongSide, pos.king_square(strongSide));
    const Square weakKing = normalize(pos, strongSide, pos.king_square(weakSide));
    const Square pawn = normalize(pos, strongSide, lsb(pos.pieces(strongSide, Pawn)));

    // After normalisation FileA stands for either rook file. Other pawns this far advanced are
    // left unscaled, as dropping the weak pawn is too coarse there.
    if (rank_of(pawn) >= Rank5 && file_of(pawn) != FileA)
        return ScaleNone;
    const Color side = strongSide == pos.side_to_move() ? White : Black;
    // A bitbase win only withholds the draw claim; it does not supply a winning value.
    return probe_kpk(strongKing, pawn, weakKing, side) ? ScaleNone : ScaleDraw;
}

// ---- Registration (after the specialisations it instantiates) ----

template <EndgameCode C>
void EndgameRegistry::add(const std::string& code) {
    // A throwaway position is set up from the code just to obtain its material key, so each code
    // yields two keys, one per strong colour. The state is declared before the position so that it
    // outlives it.
    for (Color strong : {White, Black}) {
        PositionState state;
        Position pos;
        const Key key = pos.set_from_code(code, strong, state).material_hash();
        // The same comparison selects the result type in EndgameResult. The branch must be
        // resolved at compile time, since an object of one result type cannot be stored in the
        // other map.
        if constexpr (C < ScalingFunctions)
            valueFunctions[key] = std::make_unique<Endgame<C>>(strong);
        else
            scaleFunctions[key] = std::make_unique<Endgame<C>>(strong);
    }
}

// The template argument selects the function and the string the key, so the two must name the same
// material. A mismatch would run a function on a board without the pieces it reads.
void EndgameRegistry::register_all() {
    add<KPK>("KPK");
    add<KNNK>("KNNK");
    add<KBNK>("KBNK");
    add<KRKP>("KRKP");
    add<KRKB>("KRKB");
    add<KRKN>("KRKN");
    add<KQKP>("KQKP");
    add<KQKR>("KQKR");
    add<KNNKP>("KNNKP");

    add<KRPKR>("KRPKR");
    add<KRPKB>("KRPKB");
    add<KBPKB>("KBPKB");
    add<KBPKN>("KBPKN");
    add<KBPPKB>("KBPPKB");
    add<KRPPKRP>("KRPPKRP");
}

void register_endgames() { Endgames.register_all(); }

} // namespace Eval
