#include "search/quiescence.h"

#include <algorithm>

#include "movegen/position_rules.h"
#include "search/node_setup.h"
#include "search/search_values.h"
#include "search/thread.h"
#include "threads/tt_prefetch.h"

namespace {

constexpr int QsFutilityMargin = 155;

} // namespace

template <NodeKind Kind>
Value quiesce(Position& pos, SearchFrame* ss, Value alpha, Value beta, Depth depth) {
    constexpr bool IsPv = Kind == PV;
    Thread* thread = search_thread(pos);
    const TranspositionTable& tt = thread->shared.tt;

    Move pv[MaxPly + 1];
    const Value oldAlpha = alpha;
    if constexpr (IsPv) {
        (ss + 1)->pv_line = pv;
        ss->pv_line[0] = NoMove;
    }

    (ss + 1)->ply = ss->ply + 1;
    Move bestMove = NoMove;
    ss->in_check = pos.checkers();
    int moveCount = 0;

    if (draw_by_rule(pos, ss->ply) || ss->ply >= MaxPly)
        return ss->ply >= MaxPly && !ss->in_check ? Eval::evaluate(pos) : DrawValue;

    // Evasions and the first quiescence ply store as "with checks".
    const Depth ttDepth = ss->in_check || depth >= QsDepthChecks ? QsDepthChecks : QsDepthNoChecks;

    const Key key = pos.hash_key();
    HashEntry* tte = tt.lookup(key, ss->tt_hit);
    const Value ttValue = ss->tt_hit ? from_hash_value(tte->value(), ss->ply, pos.halfmove_clock()) : NoValue;
    const Move ttMove = ss->tt_hit ? tte->move() : NoMove;
    const bool pvHit = ss->tt_hit && tte->is_pv();

    if (!IsPv && ss->tt_hit && tte->depth() >= ttDepth && ttValue != NoValue && bound_allows(tte, ttValue, beta))
        return ttValue;

    Value bestValue, futilityBase;
    if (ss->in_check) {
        ss->static_eval = NoValue;
        bestValue = futilityBase = -InfiniteValue;
    } else {
        if (ss->tt_hit) {
            ss->static_eval = bestValue = stored_static_eval(pos, tte->static_eval());
            // The stored score is a better stand-pat value when its bound allows.
            bestValue = refine_by_hash_score(bestValue, ttValue, tte);
        } else
            ss->static_eval = bestValue = fresh_static_eval(pos, ss);

        // Stand pat: the side to move need not capture.
        if (bestValue >= beta) {
            if (!ss->tt_hit)
                tte->store(key, to_hash_value(bestValue, ss->ply), false, LowerBound, NoDepth, NoMove, ss->static_eval,
                           tt.generation());
            return bestValue;
        }

        if (IsPv && bestValue > alpha)
            alpha = bestValue;

        futilityBase = bestValue + QsFutilityMargin;
    }

    const PieceToTable* contHist[SelectorContinuations];
    set_continuations(ss, contHist);

    MoveSelector mp(pos, tt, ttMove, depth, &thread->from_to_history, &thread->capture_history, contHist,
                    move_to((ss - 1)->current_move));

    PositionState st;
    for (Move move; (move = mp.pick_next()) != NoMove;) {
        // Fetched before the pruning tests, as in the main search.
        prefetch_hash_cluster(tt, pos.hash_key_after_move(move));
        const bool givesCheck = pos.move_gives_check(move);
        const bool noisy = pos.is_capture_or_promotion(move);
        const Piece movedPiece = pos.moved_piece(move);
        const Square to = move_to(move);
        ++moveCount;

        // Futility: a capture that cannot lift the score to alpha even when
        // the captured piece comes for free is not worth searching.
        if (bestValue > -TbWinInMaxPlyValue && !givesCheck && futilityBase > -KnownWinValue
            && move_kind(move) != PromotionMove) {
            if (moveCount > 2)
                continue;

            const Value futilityValue = futilityBase + PieceWorth[Eg][pos.piece_on(to)];
            if (futilityValue <= alpha) {
                bestValue = std::max(bestValue, futilityValue);
                continue;
            }
            if (futilityBase <= alpha && !pos.exchange_at_least(move, 1)) {
                bestValue = std::max(bestValue, futilityBase);
                continue;
            }
        }

        // Losing exchanges are left out once a score is secured.
        if (bestValue > -TbWinInMaxPlyValue && !pos.exchange_at_least(move, 0))
            continue;

        if (!pos.is_legal(move)) {
            --moveCount;
            continue;
        }

        ss->current_move = move;
        ss->cont_table = &thread->follow_up_history->table[ss->in_check][noisy][movedPiece][to];

        // A quiet evasion or check that both recent continuations rate badly is skipped.
        if (!noisy && bestValue > -TbWinInMaxPlyValue && contHist[0]->at(movedPiece, to) < 0
            && contHist[1]->at(movedPiece, to) < 0)
            continue;

        pos.make_move(move, st, givesCheck);
        const Value value = -quiesce<Kind>(pos, ss + 1, -beta, -alpha, depth - 1);
        pos.unmake_move(move);

        if (value > bestValue) {
            bestValue = value;
            if (value > alpha) {
                bestMove = move;
                if constexpr (IsPv)
                    update_pv(ss->pv_line, move, (ss + 1)->pv_line);
                if (IsPv && value < beta)
                    alpha = value;
                else
                    break;
            }
        }
    }

    if (ss->in_check && bestValue == -InfiniteValue)
        return mated_in(ss->ply);

    const BoundKind bound = bestValue >= beta ? LowerBound : IsPv && bestValue > oldAlpha ? ExactBound : UpperBound;
    tte->store(key, to_hash_value(bestValue, ss->ply), pvHit, bound, ttDepth, bestMove, ss->static_eval,
               tt.generation());
    return bestValue;
}

template Value quiesce<PV>(Position&, SearchFrame*, Value, Value, Depth);
template Value quiesce<NonPV>(Position&, SearchFrame*, Value, Value, Depth);
