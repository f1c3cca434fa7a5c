#include "nnue/accumulator.h"

namespace Eval::NNUE {

void append_active_features(const BoardView& board, Color perspective, FeatureIndexList& list) {
    // Every square's index is written and kept only for a non-king piece,
    // which spares a hard-to-predict branch per square. The write stays in
    // the list: before square s at most s entries were kept.
    const Square ownKing = board.kingSquare[perspective];
    int count = 0;
    for (Square s = SqA1; s <= SqH8; ++s) {
        const Piece pc = board.mailbox[s];
        list.values[count] = feature_index(perspective, ownKing, pc, s);
        count += pc != NoPiece && type_of(pc) != King;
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
