// Keeping a state's accumulator current: a full refresh from the board, or
// an incremental update from the nearest earlier state that was computed,
// whichever is cheaper.
//
// The state type is the position's per-ply record; it needs the members
// `accumulator` (Accumulator), `dirty` (DirtyPieces) and `prior` (pointer to
// the previous record, null at the root).
#pragma once

#include "core/types.h"
#include "nnue/architecture.h"
#include "nnue/feature_transformer.h"
#include "nnue/features.h"
#include "position/network_records.h"

namespace Eval::NNUE {

// What the accumulator reads from the board.
struct BoardView {
    const Piece* mailbox; // the 64 squares
    Square kingSquare[ColorCount];
    int pieceCount; // kings included
};

// Every non-king piece, in increasing square order, into an empty list.
void append_active_features(const BoardView& board, Color perspective, FeatureIndexList& list);

// The features one move removed and added; king entries are skipped.
void append_changed_features(const BoardView& board, Color perspective, const DirtyPieces& dirty,
                             FeatureIndexList& removed, FeatureIndexList& added);

template <typename State>
void rebuild_accumulator(const FeatureTransformer& ft, const BoardView& board, State& st, Color perspective) {
    FeatureIndexList active;
    append_active_features(board, perspective, active);
    refresh_accumulator(ft, active, st.accumulator.values[perspective]);
    st.accumulator.status[perspective] = Computed;
}

// Afterwards st's values for the perspective are valid and its status is
// Computed. The walk back through earlier states refreshes instead when the
// perspective's own king moved (it is part of every index), when it meets a
// state that needs a refresh, or when replaying the moves (one unit per
// state plus one per displaced piece) would cost more than a refresh (one
// unit per non-king piece).
template <typename State>
void sync_accumulator(const FeatureTransformer& ft, const BoardView& board, State& st, Color perspective) {
    const AccumulatorStatus status = st.accumulator.status[perspective];
    if (status == Computed)
        return;
    if (status != Empty)
        return rebuild_accumulator(ft, board, st, perspective);

    const Piece ownKing = make_piece(perspective, King);
    int budget = board.pieceCount - 2;
    State* first = &st;
    State* source;
    for (;;) {
        budget -= first->dirty.count + 1;
        if (first->dirty.piece[0] == ownKing || budget < 0 || !first->prior)
            return rebuild_accumulator(ft, board, st, perspective);
        source = first->prior;
        const AccumulatorStatus before = source->accumulator.status[perspective];
        if (before == Computed)
            break;
        if (before != Empty)
            return rebuild_accumulator(ft, board, st, perspective);
        first = source;
    }

    // Two steps: first (the oldest state not computed) gets its values too,
    // so siblings and later plies can start from it; the states between first
    // and st are skipped.
    FeatureIndexList removed, added;
    append_changed_features(board, perspective, first->dirty, removed, added);
    update_accumulator(ft, source->accumulator.values[perspective], removed, added,
                       first->accumulator.values[perspective]);
    first->accumulator.status[perspective] = Computed;
    if (first == &st)
        return;

    FeatureIndexList laterRemoved, laterAdded;
    for (State* s = &st; s != first; s = s->prior)
        append_changed_features(board, perspective, s->dirty, laterRemoved, laterAdded);
    update_accumulator(ft, first->accumulator.values[perspective], laterRemoved, laterAdded,
                       st.accumulator.values[perspective]);
    st.accumulator.status[perspective] = Computed;
}

} // namespace Eval::NNUE
