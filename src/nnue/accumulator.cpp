#include "nnue/accumulator.h"

#include "core/bitboard.h"

namespace Eval::NNUE {

Bitboard non_king_squares(const Piece* mailbox) {
    Bitboard squares = 0;
    for (Square s = SqA1; s <= SqH8; ++s)
        if (mailbox[s] != NoPiece && type_of(mailbox[s]) != King)
            squares |= square_bb(s);
    return squares;
}

void append_active_features(const BoardView& board, Color perspective, FeatureIndexList& list) {
    const Square ownKing = board.kingSquare[perspective];
    int count = 0;
    for (Bitboard b = board.nonKings; b;) {
        const Square s = pop_lsb(b);
        list.values[count++] = feature_index(perspective, ownKing, board.mailbox[s], s);
    }
    list.count = count;
}

void append_changed_features(const BoardView& board, Color perspective, const DirtyPieces& dirty,
                             FeatureIndexList& removed, FeatureIndexList& added) {
    const Square ownKing = board.kingSquare[perspective];
    for (int i = 0; i < dirty.count; ++i) {
        const Piece pc = dirty.piece[i];
        if (type_of(pc) == King)
            continue;
        if (dirty.from[i] != NoSquare)
            removed.push_back(feature_index(perspective, ownKing, pc, dirty.from[i]));
        if (dirty.to[i] != NoSquare)
            added.push_back(feature_index(perspective, ownKing, pc, dirty.to[i]));
    }
}

} // namespace Eval::NNUE
