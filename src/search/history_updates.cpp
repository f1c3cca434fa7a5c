/*
 * Turns a node's outcome into bonuses and penalties in the per-thread move-ordering tables.
 * record_best_move_stats is the outer step: it hands a quiet best move to reward_quiet, and both
 * spread their amounts through update_continuations. Moving pieces are read from the board, so pos
 * must stand at frame's node, with the searched moves taken back.
 */
#include "search/history_updates.h"

#include <algorithm>

#include "position/position.h"
#include "search/history.h"
#include "search/search_frame.h"
#include "search/thread.h"

void update_continuations(SearchFrame* frame, Piece pc, Square to, int bonus) {
    for (int k : {1, 2, 4, 6}) {
        // In check the earlier moves say little about the evasion.
        if (frame->in_check && k > 2)
            break;
        // Frames before the root and null moves point at the shared sentinel table, which must not
        // learn from them.
        if (is_real_move((frame - k)->current_move))
            (frame - k)->cont_table->at(pc, to).apply_bonus(bonus);
    }
}

void reward_quiet(const Position& pos, SearchFrame* frame, Move move, int bonus, Depth depth) {
    // Without the test a repeated killer would fill both slots; {A, B} with move B becomes {B, A}.
    if (frame->killers[0] != move) {
        frame->killers[1] = frame->killers[0];
        frame->killers[0] = move;
    }

    Thread* thread = search_thread(pos);
    const Color us = pos.side_to_move();
    const Piece pc = pos.moved_piece(move);
    thread->from_to_history.at(us, move).apply_bonus(bonus);
    update_continuations(frame, pc, move_to(move), bonus);

    // The move back is unlikely to be good too, except for pawns, which cannot go back.
    if (type_of(pc) != Pawn)
        thread->from_to_history.at(us, make_move(move_to(move), move_from(move))).apply_bonus(-bonus);

    const Move previous = (frame - 1)->current_move;
    if (is_real_move(previous)) {
        const Square prevSq = move_to(previous);
        thread->counter_moves.entry[pos.piece_on(prevSq)][prevSq] = move;
    }

    if (depth > 11 && frame->ply < PlyHistoryPlies)
        thread->ply_history.entry[frame->ply][move_from_to(move)].apply_bonus(history_bonus(depth - 7));
}

void record_best_move_stats(const Position& pos, SearchFrame* frame, Move bestMove, Value bestValue, Value beta,
                            Square prevSq, const Move* quiets, int quietCount, const Move* captures, int captureCount,
                            Depth depth) {
    Thread* thread = search_thread(pos);
    const Color us = pos.side_to_move();
    const int bonus1 = history_bonus(depth + 1);
    // The minimum matters where the formula drops: at depth 14 bonus1 is 66 and history_bonus(14)
    // is 4204, so 66 is used.
    const int bonus2 = bestValue > beta + PawnValueMg ? bonus1 : std::min(bonus1, history_bonus(depth));

    if (!pos.is_capture_or_promotion(bestMove)) {
        reward_quiet(pos, frame, bestMove, bonus2, depth);
        for (int i = 0; i < quietCount; ++i) {
            thread->from_to_history.at(us, quiets[i]).apply_bonus(-bonus2);
            update_continuations(frame, pos.moved_piece(quiets[i]), move_to(quiets[i]), -bonus2);
        }
    } else {
        const Square to = move_to(bestMove);
        // The victim is read from the destination, so a promotion without capture is filed under
        // the type of the empty square.
        thread->capture_history.entry[pos.moved_piece(bestMove)][to][type_of(pos.piece_on(to))].apply_bonus(bonus1);
    }

    // The parent's quiet move was refuted at once: its early move or killer gets less credit.
    const SearchFrame* parent = frame - 1;
    // Counted from the parent, this can reach seven frames before frame, so the stack must hold
    // them even at the root.
    if (!pos.captured() && (parent->move_count == 1 + parent->tt_hit || parent->current_move == parent->killers[0]))
        update_continuations(frame - 1, pos.piece_on(prevSq), prevSq, -bonus1);

    for (int i = 0; i < captureCount; ++i) {
        const Square to = move_to(captures[i]);
        thread->capture_history.entry[pos.moved_piece(captures[i])][to][type_of(pos.piece_on(to))].apply_bonus(-bonus1);
    }
}
