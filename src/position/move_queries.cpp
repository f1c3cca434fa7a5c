// Move questions the search asks of a position: legality and whether a move
// gives check.
#include "position/position.h"

bool Position::is_legal_special(Move m) const {
    const Color us = toMove, them = ~us;
    const Square from = move_from(m), to = move_to(m);
    const Square king = king_square(us);

    switch (move_kind(m)) {
    case EnPassantMove:
        // The predecessor's blockers describe the board before the enemy's
        // double step, which catches both pawns leaving the king's rank.
        return !(current->prior->kingBlockers[us] & square_bb(from)) || aligned(from, to, king);

    case CastlingMove: {
        const Square kingTarget = relative_square(us, to > from ? SqG1 : SqC1);
        const BoardStep towardsKing = kingTarget > from ? West : East;
        for (Square s = kingTarget; s != from; s += towardsKing)
            if (attackers_of(s) & pieces(them))
                return false;
        // In Chess960 the castling rook may be what shields the king.
        return !isChess960 || !(current->kingBlockers[us] & square_bb(to));
    }

    default:
        if (from == king)
            return !(attackers_of(to, pieces() ^ square_bb(from)) & pieces(them));
        return !(current->kingBlockers[us] & square_bb(from)) || aligned(from, to, king);
    }
}

bool Position::gives_check_special(Move m) const {
    const Color us = toMove, them = ~us;
    const Square from = move_from(m), to = move_to(m);
    const Square enemyKing = king_square(them);

    switch (move_kind(m)) {
    case NormalMove: return false;
    case PromotionMove: return attacks_of(promotion_type(m), to, pieces() ^ square_bb(from)) & square_bb(enemyKing);
    case EnPassantMove:
        // A double step that blocked a check is undone by the capture; else
        // only a discovered check along the rank of both pawns remains.
        if (current->prior->checkers)
            return true;
        return rank_of(from) == rank_of(enemyKing) && (current->prior->kingBlockers[them] & square_bb(from));
    default: {
        const bool kingSide = to > from;
        const Square rookTarget = relative_square(us, kingSide ? SqF1 : SqD1);
        const Square kingTarget = relative_square(us, kingSide ? SqG1 : SqC1);
        if (!(StepAttacks[Rook][rookTarget] & square_bb(enemyKing)))
            return false;
        // The king's target counts as occupied: it can stand between the rook
        // and the enemy king in Chess960.
        const Bitboard occupancy = (pieces() ^ square_bb(from) ^ square_bb(to)) | square_bb(kingTarget);
        return attacks_of<Rook>(rookTarget, occupancy) & square_bb(enemyKing);
    }
    }
}
