// What the node search and the quiescence search set up alike at every node:
// the static evaluation, refined by a usable hash score, and the continuation
// tables the move selector reads.
#pragma once

#include "nnue/evaluate.h"
#include "position/position.h"
#include "search/move_selector.h"
#include "search/search_frame.h"
#include "threads/transposition_table.h"

// The side to move's tempo, counted for both sides after a null move.
constexpr int NullMoveTempo = 56;

// Does the entry's bound make ttValue usable as a score on the side of `pivot`:
// a lower bound when ttValue >= pivot, an upper bound otherwise.
inline bool bound_allows(const HashEntry* tte, Value ttValue, Value pivot) {
    return tte->bound() & (ttValue >= pivot ? LowerBound : UpperBound);
}

// Static evaluation of a node not in check on a hash hit: the one the entry
// stores (read by the caller), computed when it has none.
inline Value stored_static_eval(Position& pos, Value stored) {
    return stored != NoValue ? stored : Eval::evaluate(pos);
}

// Static evaluation of a node not in check on a hash miss: after a null move
// the parent's turned round, else computed.
inline Value fresh_static_eval(Position& pos, const SearchFrame* ss) {
    return (ss - 1)->current_move == NullMove ? -(ss - 1)->static_eval + NullMoveTempo : Eval::evaluate(pos);
}

// The hash score is the better estimate of the node's value when its bound
// says the true value lies beyond the static evaluation.
inline Value refine_by_hash_score(Value eval, Value ttValue, const HashEntry* tte) {
    return ttValue != NoValue && (tte->bound() & (ttValue > eval ? LowerBound : UpperBound)) ? ttValue : eval;
}

// The continuation tables of the moves 1, 2, 4 and 6 plies back, at the
// entries the move selector reads.
inline void set_continuations(const SearchFrame* ss, const PieceToTable* (&contHist)[SelectorContinuations]) {
    contHist[0] = (ss - 1)->cont_table;
    contHist[1] = (ss - 2)->cont_table;
    contHist[2] = nullptr;
    contHist[3] = (ss - 4)->cont_table;
    contHist[4] = nullptr;
    contHist[5] = (ss - 6)->cont_table;
}
