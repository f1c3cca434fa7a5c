#include "movegen/position_rules.h"

#include "movegen/movegen.h"
#include "position/position.h"

bool is_pseudo_legal(const Position& pos, Move m) {
    const Color us = pos.side_to_move(), them = ~us;
    const Square from = move_from(m), to = move_to(m);
    const Piece pc = pos.piece_on(from);

    if (move_kind(m) != NormalMove)
        return pos.checkers() ? MoveList<Evasions>(pos).contains(m) : MoveList<NonEvasions>(pos).contains(m);

    if (promotion_type(m) != Knight) // promotion bits set on a normal move
        return false;
    if (pc == NoPiece || color_of(pc) != us)
        return false;
    if (pos.pieces(us) & square_bb(to))
        return false;

    if (type_of(pc) == Pawn) {
        if ((Rank1Bits | Rank8Bits) & square_bb(to))
            return false;
        const bool capture = PawnAttackSet[us][from] & pos.pieces(them) & square_bb(to);
        const bool singleStep = from + pawn_push(us) == to && pos.is_empty(to);
        const bool doubleStep = relative_rank(us, from) == Rank2 && from + pawn_push(us) + pawn_push(us) == to
                                && pos.is_empty(to) && pos.is_empty(to - pawn_push(us));
        if (!capture && !singleStep && !doubleStep)
            return false;
    } else if (!(attacks_of(type_of(pc), from, pos.pieces()) & square_bb(to)))
        return false;

    if (pos.checkers()) {
        if (type_of(pc) != King) {
            if (more_than_one(pos.checkers())
                || !(BetweenSet[pos.king_square(us)][lsb(pos.checkers())] & square_bb(to)))
                return false;
        } else if (pos.attackers_of(to, pos.pieces() ^ square_bb(from)) & pos.pieces(them))
            return false;
    }
    return true;
}

bool draw_by_rule(const Position& pos, int ply) {
    // Checkmate takes precedence over the fifty-move rule.
    if (pos.halfmove_clock() > 99)
        return !pos.checkers() || MoveList<Legal>(pos).size() > 0;

    // A repetition inside the search counts once; one reaching back to or
    // before the root needs an earlier repetition of its own.
    return pos.repetition_ply() && pos.repetition_ply() < ply;
}
