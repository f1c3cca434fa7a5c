// How the search feeds results back into the move-ordering statistics.
#pragma once

#include "core/types.h"

class Position;
struct SearchFrame;

// Bonus for (pc, to) in the continuation tables of the moves made 1, 2, 4 and
// 6 plies before frame's node (only 1 and 2 when that node is in check).
void update_continuations(SearchFrame* frame, Piece pc, Square to, int bonus);

// A quiet move that was good at this node: killers, history, continuations,
// countermove and, near the root, the ply history.
void reward_quiet(const Position& pos, SearchFrame* frame, Move move, int bonus, Depth depth);

// After a node that found a best move: reward it, penalise the moves searched
// before it, and penalise the parent's quiet move when it was refuted at once.
void record_best_move_stats(const Position& pos, SearchFrame* frame, Move bestMove, Value bestValue, Value beta,
                            Square prevSq, const Move* quiets, int quietCount, const Move* captures, int captureCount,
                            Depth depth);
