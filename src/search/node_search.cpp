#include "search/node_search.h"

#include <algorithm>
#include <cstdlib>

#include "movegen/position_rules.h"
#include "search/history_updates.h"
#include "search/main_thread.h"
#include "search/node_marks.h"
#include "search/node_setup.h"
#include "search/quiescence.h"
#include "search/search_values.h"
#include "tablebases/search_probe.h"
#include "threads/tt_prefetch.h"

namespace {

constexpr Value LateEndgameMaterial = Value(2 * RookValueMg);
// The root reports the move it searches once the search has run this long.
constexpr int64_t CurrentMoveDelayMs = 3000;

// Mixed into the key so that a singular verification search (one move left
// out) keeps entries of its own.
constexpr Key ExclusionMultiplier = 6364136223846793005ULL;
constexpr Key ExclusionIncrement = 1442695040888963407ULL;

// Facts about the node that its steps share.
struct NodeInfo {
    Key key;
    HashEntry* tte;
    Value ttValue;
    Move ttMove;
    Move excludedMove;
    bool formerPv;
    bool priorCapture;
    Square prevSq;
    // Known once the move loop starts.
    bool improving;
    bool ttCapture;
    bool markedByOther; // another thread searches this node now
    // Change during the move loop.
    bool moveCountPruning; // the quiet moves left are not searched
    bool singularQuietLMR; // the hash move is quiet and proved singular
};

// Facts about the move being searched that the steps of the loop share.
struct MoveInfo {
    Move move;
    Piece piece;
    Square to;
    bool noisy;
    bool givesCheck;
    // At a PV node: the hash entry suggests that the node fails low.
    bool likelyFailLow;
};

// A hash cutoff still teaches the history tables what happened here.
void learn_from_hash_cutoff(const Position& pos, SearchFrame* ss, const NodeInfo& node, Depth depth, Value beta) {
    const Move ttMove = node.ttMove;
    const bool quiet = !pos.is_capture_or_promotion(ttMove);
    if (node.ttValue >= beta) {
        if (quiet)
            reward_quiet(pos, ss, ttMove, history_bonus(depth), depth);
        // The parent's early quiet move was refuted by a known reply.
        if ((ss - 1)->move_count <= 2 && !node.priorCapture)
            update_continuations(ss - 1, pos.piece_on(node.prevSq), node.prevSq, -history_bonus(depth + 1));
    } else if (quiet) {
        const int penalty = -history_bonus(depth);
        search_thread(pos)->from_to_history.at(pos.side_to_move(), ttMove).apply_bonus(penalty);
        update_continuations(ss, pos.moved_piece(ttMove), move_to(ttMove), penalty);
    }
}

// Static evaluation of a node not in check, refined by a usable hash score.
// Also rates the parent's quiet move by how far it let the evaluation swing.
Value evaluate_node(Position& pos, SearchFrame* ss, const NodeInfo& node, Depth depth) {
    Thread* thread = search_thread(pos);
    Value eval;
    if (ss->tt_hit) {
        eval = ss->static_eval = stored_static_eval(pos, node.tte->static_eval());
        if (eval == DrawValue)
            eval = jittered_draw(thread);
        eval = refine_by_hash_score(eval, node.ttValue, node.tte);
    } else {
        eval = ss->static_eval = fresh_static_eval(pos, ss);
        node.tte->store(node.key, NoValue, ss->tt_pv, NoBound, NoDepth, NoMove, eval, thread->shared.tt.generation());
    }

    const Move previous = (ss - 1)->current_move;
    if (is_real_move(previous) && !(ss - 1)->in_check && !node.priorCapture) {
        const int bonus =
            std::clamp(-4 * depth * int((ss - 1)->static_eval + ss->static_eval - NullMoveTempo), -1000, 1000);
        thread->from_to_history.at(~pos.side_to_move(), previous).apply_bonus(bonus);
    }
    return eval;
}

bool is_improving(const SearchFrame* ss) {
    if ((ss - 2)->static_eval != NoValue)
        return ss->static_eval > (ss - 2)->static_eval;
    return ss->static_eval > (ss - 4)->static_eval || (ss - 4)->static_eval == NoValue;
}

// Tablebase probe inside the tree. Returns NoValue when the node goes on.
Value probe_tablebases(Position& pos, SearchFrame* ss, const NodeInfo& node, Depth depth, Value& alpha, Value beta,
                       Value& bestValue, Value& maxValue, bool isPv) {
    Thread* thread = search_thread(pos);
    const Syzygy::SearchProbe probe = Syzygy::probe_in_search(pos, ss->ply, depth, thread->shared.tablebases);
    if (!probe.probed)
        return NoValue;

    // A probe can take long: let the main thread check the clock at once.
    if (MainThread* mainThread = thread->as_main())
        mainThread->calls_count = 0;
    if (!probe.hit)
        return NoValue;

    thread->tb_hits.fetch_add(1, std::memory_order_relaxed);
    const Value value = probe.value;
    const BoundKind bound = probe.bound == Syzygy::ProbeBound::Upper   ? UpperBound
                            : probe.bound == Syzygy::ProbeBound::Lower ? LowerBound
                                                                       : ExactBound;

    if (bound == ExactBound || (bound == LowerBound ? value >= beta : value <= alpha)) {
        node.tte->store(node.key, to_hash_value(value, ss->ply), ss->tt_pv, bound, std::min(MaxPly - 1, depth + 6),
                        NoMove, NoValue, thread->shared.tt.generation());
        return value;
    }
    if (isPv) {
        if (bound == LowerBound) {
            bestValue = value;
            alpha = std::max(alpha, value);
        } else
            maxValue = value;
    }
    return NoValue;
}

// Null move: if passing still fails high, the position is good enough.
// Returns NoValue when the node goes on.
Value try_null_move(Position& pos, SearchFrame* ss, Value eval, Value beta, Depth depth, bool cutNode, bool improving,
                    const NodeInfo& node) {
    Thread* thread = search_thread(pos);
    const Color us = pos.side_to_move();
    if ((ss - 1)->current_move == NullMove || (ss - 1)->stat_score >= 24185 || eval < beta || eval < ss->static_eval
        || ss->static_eval < beta - 24 * depth - 34 * improving + 162 * ss->tt_pv + 159 || node.excludedMove
        || !pos.piece_material(us) || (ss->ply < thread->nmp_min_ply && us == thread->nmp_color))
        return NoValue;

    const Depth R = (1062 + 68 * depth) / 256 + std::min(int(eval - beta) / 190, 3);

    ss->current_move = NullMove;
    ss->cont_table = thread->follow_up_history->sentinel();
    PositionState st;
    pos.make_null_move(st);
    prefetch_hash_cluster(thread->shared.tt, pos.hash_key());
    Value nullValue = -search_node<NonPV>(pos, ss + 1, -beta, -beta + 1, depth - R, !cutNode);
    pos.unmake_null_move();

    if (nullValue < beta)
        return NoValue;
    // A null-move mate is not proven.
    if (nullValue >= TbWinInMaxPlyValue)
        nullValue = beta;
    if (thread->nmp_min_ply || (std::abs(beta) < KnownWinValue && depth < 14))
        return nullValue;

    // Deep or near-decisive: verify without null moves for this side
    // (zugzwang would make the cutoff wrong).
    thread->nmp_min_ply = ss->ply + 3 * (depth - R) / 4;
    thread->nmp_color = us;
    const Value v = search_node<NonPV>(pos, ss, beta - 1, beta, depth - R, false);
    thread->nmp_min_ply = 0;
    return v >= beta ? nullValue : NoValue;
}

// Probcut: a capture that beats beta by a margin in a reduced search almost
// surely beats beta in a full one. Returns NoValue when the node goes on.
Value try_probcut(Position& pos, SearchFrame* ss, Value beta, Depth depth, bool cutNode, bool improving,
                  const NodeInfo& node) {
    Thread* thread = search_thread(pos);
    const Value probCutBeta = beta + 209 - 44 * improving;
    const bool deepEnoughHit = ss->tt_hit && node.tte->depth() >= depth - 3 && node.ttValue != NoValue;

    if (deepEnoughHit) {
        if (node.ttValue < probCutBeta)
            return NoValue;
        if (node.ttMove && pos.is_capture_or_promotion(node.ttMove))
            return probCutBeta;
    }

    MoveSelector mp(pos, thread->shared.tt, node.ttMove, probCutBeta - ss->static_eval, &thread->capture_history);
    const bool savedTtPv = ss->tt_pv;
    ss->tt_pv = false;
    PositionState st;
    int probCutCount = 0;
    for (Move move; probCutCount < 2 + 2 * cutNode && (move = mp.pick_next()) != NoMove;) {
        if (move == node.excludedMove || !pos.is_legal(move))
            continue;
        ++probCutCount;

        ss->current_move = move;
        const bool noisy = pos.is_capture_or_promotion(move);
        ss->cont_table = &thread->follow_up_history->table[ss->in_check][noisy][pos.moved_piece(move)][move_to(move)];
        pos.make_move(move, st);
        Value value = -quiesce<NonPV>(pos, ss + 1, -probCutBeta, -probCutBeta + 1, QsDepthChecks);
        if (value >= probCutBeta)
            value = -search_node<NonPV>(pos, ss + 1, -probCutBeta, -probCutBeta + 1, depth - 4, !cutNode);
        pos.unmake_move(move);

        if (value >= probCutBeta) {
            if (!deepEnoughHit)
                node.tte->store(node.key, to_hash_value(value, ss->ply), savedTtPv, LowerBound, depth - 3, move,
                                ss->static_eval, thread->shared.tt.generation());
            return value;
        }
    }
    ss->tt_pv = savedTtPv;
    return NoValue;
}

RootMove& find_root_move(Thread* thread, Move move) {
    return *std::find(thread->root_moves.begin(), thread->root_moves.end(), move);
}

// Shallow-depth pruning: near the horizon a move that the statistics or the
// static exchange rate badly will hardly raise alpha, so it is not searched.
// lmrDepth is the depth the move would be searched at after its reduction.
inline bool prune_at_shallow_depth(const Position& pos, const SearchFrame* ss, const Thread* thread, const MoveInfo& mv,
                                   const PieceToTable* const* contHist, int lmrDepth, Depth depth, Value alpha) {
    if (mv.noisy || mv.givesCheck) {
        // Captures with a bad record at the shallowest depths.
        if (!mv.givesCheck && lmrDepth == 0
            && thread->capture_history.entry[mv.piece][mv.to][type_of(pos.piece_on(mv.to))] < 0)
            return true;
        // The exchange loses more than the remaining depth could win back.
        return !pos.exchange_at_least(mv.move, -218 * depth);
    }

    // Continuation history says both recent contexts dislike the move.
    if (lmrDepth < 4 + ((ss - 1)->stat_score > 0 || (ss - 1)->move_count == 1) && contHist[0]->at(mv.piece, mv.to) < 0
        && contHist[1]->at(mv.piece, mv.to) < 0)
        return true;
    // Futility: even a good quiet move cannot lift the score to alpha.
    if (lmrDepth < 7 && !ss->in_check && ss->static_eval + 174 + 157 * lmrDepth <= alpha
        && contHist[0]->at(mv.piece, mv.to) + contHist[1]->at(mv.piece, mv.to) + contHist[3]->at(mv.piece, mv.to)
                   + contHist[5]->at(mv.piece, mv.to) / 3
               < 28255)
        return true;
    // The piece goes where it is lost, by more the deeper the search.
    return !pos.exchange_at_least(mv.move, -(30 - std::min(lmrDepth, 18)) * lmrDepth * lmrDepth);
}

// What the extensions decide for one move: plies added to its depth, or the
// node's value when the singular verification already proves a fail high.
struct Extension {
    int plies = 0;
    Value cutoff = NoValue;
};

// Extensions: a singular hash move (every other move falls well short of its
// score), a check that does not lose material, and a recapture in a late
// endgame are searched one ply deeper, where their outcome is decided.
inline Extension extension_for(Position& pos, SearchFrame* ss, NodeInfo& node, const MoveInfo& mv, Depth depth,
                               Value beta, bool cutNode, bool rootNode) {
    if (depth >= 7 && mv.move == node.ttMove && !rootNode && !node.excludedMove
        && std::abs(node.ttValue) < KnownWinValue && (node.tte->bound() & LowerBound)
        && node.tte->depth() >= depth - 3) {
        const Value singularBeta = node.ttValue - ((node.formerPv + 4) * depth) / 2;
        const Depth singularDepth = (depth - 1 + 3 * node.formerPv) / 2;
        ss->excluded_move = mv.move;
        Value value = search_node<NonPV>(pos, ss, singularBeta - 1, singularBeta, singularDepth, cutNode);
        ss->excluded_move = NoMove;

        if (value < singularBeta) {
            node.singularQuietLMR = !node.ttCapture;
            return {1, NoValue};
        }
        // Multi-cut: several moves beat beta, so the node fails high anyway.
        if (singularBeta >= beta)
            return {0, singularBeta};
        if (node.ttValue >= beta) {
            ss->excluded_move = mv.move;
            value = search_node<NonPV>(pos, ss, beta - 1, beta, (depth + 3) / 2, cutNode);
            ss->excluded_move = NoMove;
            if (value >= beta)
                return {0, beta};
        }
        return {};
    }

    if (mv.givesCheck
        && ((pos.king_blockers(~pos.side_to_move()) & square_bb(move_from(mv.move)))
            || pos.exchange_at_least(mv.move, 0)))
        return {1, NoValue};
    // Recapturing a piece in a late endgame.
    if (PieceWorth[Eg][pos.captured()] > PawnValueEg && pos.piece_material() <= LateEndgameMaterial)
        return {1, NoValue};
    return {};
}

// Is the move, already made, worth a reduced search first: any quiet move
// after the first few, and a capture that the node's outlook or the capture
// statistics make unpromising.
template <NodeKind Kind>
bool worth_reducing(const Position& pos, const SearchFrame* ss, const Thread* thread, const NodeInfo& node,
                    const MoveInfo& mv, Depth depth, int moveCount, Value alpha, bool rootNode, bool cutNode) {
    return depth >= 3 && moveCount > 1 + 2 * rootNode
           && (!mv.noisy || node.moveCountPruning || ss->static_eval + PieceWorth[Eg][pos.captured()] <= alpha
               || cutNode
               || (Kind == NonPV && !node.formerPv
                   && thread->capture_history.entry[mv.piece][mv.to][type_of(pos.captured())] < 3678)
               || thread->hash_hit_average < 432 * 4096);
}

// How many plies a late move is reduced by, for the move already made: the
// base table, adjusted by what the node and the statistics say about it.
// Sets the move's stat_score, which its children read.
template <NodeKind Kind>
int reduction_for(const Position& pos, SearchFrame* ss, const Thread* thread, const NodeInfo& node, const MoveInfo& mv,
                  const PieceToTable* const* contHist, Depth depth, int moveCount, Value alpha, bool rootNode,
                  bool cutNode) {
    int r = lmr_reduction(node.improving, depth, moveCount);

    // A hash table that knows the tree well makes a reduced search safer.
    if (thread->hash_hit_average > 537 * 4096)
        --r;
    // Another thread searches this node: this one looks elsewhere first.
    if (node.markedByOther)
        ++r;
    if (ss->tt_pv && !mv.likelyFailLow)
        r -= 2;
    // A stable best move at a deep root needs less care off the main line.
    if ((rootNode || Kind == NonPV) && thread->root_depth > 10 && thread->best_move_changes <= 2)
        ++r;
    if (node.moveCountPruning && !node.formerPv)
        ++r;
    // The opponent's move came late in its list: this node is likely important.
    if ((ss - 1)->move_count > 13)
        --r;
    if (node.singularQuietLMR)
        --r;

    if (mv.noisy) {
        // A capture that cannot bring the score near alpha.
        if (!mv.givesCheck && ss->static_eval + PieceWorth[Eg][pos.captured()] + 210 * depth <= alpha)
            ++r;
        return r;
    }

    if (node.ttCapture)
        ++r;
    if (rootNode)
        r += thread->failed_high_count * thread->failed_high_count * moveCount / 512;
    if (cutNode)
        r += 2;
    // A move that escapes a capture: the way back would lose material.
    else if (move_kind(mv.move) == NormalMove && !pos.exchange_at_least(make_move(mv.to, move_from(mv.move)), 0))
        r -= 2 + ss->tt_pv - (type_of(mv.piece) == Pawn);

    const int fromToScore = thread->from_to_history.at(~pos.side_to_move(), mv.move);
    ss->stat_score = fromToScore + contHist[0]->at(mv.piece, mv.to) + contHist[1]->at(mv.piece, mv.to)
                     + contHist[3]->at(mv.piece, mv.to) - 4741;

    // Compared with the opponent's last move: a good move after a poor reply
    // is reduced less, a poor one after a fair reply more.
    if (ss->stat_score >= -89) {
        if ((ss - 1)->stat_score < -116)
            --r;
    } else if ((ss - 1)->stat_score >= -112 && ss->stat_score < -100)
        ++r;

    if (ss->in_check)
        r -= (fromToScore + contHist[0]->at(mv.piece, mv.to) - 3833) / 16384;
    else
        r -= ss->stat_score / 14790;
    return r;
}

// The reduced zero-window search of a late move and, when the move beats
// alpha there, the same search at full depth; its outcome also teaches the
// continuation tables about a quiet move.
inline Value search_reduced(Position& pos, SearchFrame* ss, const MoveInfo& mv, Depth newDepth, int r, Value alpha,
                            bool cutNode) {
    const Depth d = std::clamp(newDepth - r, 1, newDepth + ((ss + 1)->pv_distance <= 4));
    Value value = -search_node<NonPV>(pos, ss + 1, -(alpha + 1), -alpha, d, true);
    if (value > alpha && d < newDepth) {
        value = -search_node<NonPV>(pos, ss + 1, -(alpha + 1), -alpha, newDepth, !cutNode);
        if (!mv.noisy) {
            const int bonus = value > alpha ? history_bonus(newDepth) : -history_bonus(newDepth);
            update_continuations(ss, mv.piece, mv.to, bonus);
        }
    }
    return value;
}

// At the root every searched move records its result: the score and line of
// the first move and of any that raised alpha, else a mark that it is not best.
void record_root_move(Thread* thread, const SearchFrame* ss, Move move, Value value, Value alpha, int moveCount) {
    RootMove& rm = find_root_move(thread, move);
    if (moveCount == 1 || value > alpha) {
        rm.score = value;
        rm.sel_depth = thread->sel_depth;
        rm.pv.resize(1);
        for (const Move* m = (ss + 1)->pv_line; m && *m != NoMove; ++m)
            rm.pv.push_back(*m);
        if (moveCount > 1)
            thread->best_move_changes.fetch_add(1, std::memory_order_relaxed);
    } else
        rm.score = -InfiniteValue;
}

} // namespace

template <NodeKind Kind>
Value search_node(Position& pos, SearchFrame* ss, Value alpha, Value beta, Depth depth, bool cutNode) {
    constexpr bool IsPv = Kind == PV;
    const bool rootNode = IsPv && ss->ply == 0;
    Thread* thread = search_thread(pos);
    SharedSearchState& shared = thread->shared;

    // A move that repeats an earlier position makes a draw available.
    if (!rootNode && pos.halfmove_clock() >= 3 && alpha < DrawValue && pos.upcoming_repetition(ss->ply)) {
        alpha = jittered_draw(thread);
        if (alpha >= beta)
            return alpha;
    }

    // Horizon.
    if (depth < 1)
        return quiesce<Kind>(pos, ss, alpha, beta, QsDepthChecks);

    // Node set-up.
    NodeInfo node{};
    ss->in_check = pos.checkers();
    node.priorCapture = pos.captured();
    const Color us = pos.side_to_move();
    ss->move_count = 0;
    if (IsPv)
        ss->pv_distance = 0;
    if (MainThread* mainThread = thread->as_main())
        mainThread->check_time();
    if (IsPv && thread->sel_depth < ss->ply + 1)
        thread->sel_depth = ss->ply + 1;

    if (!rootNode) {
        // Aborted search, draws and the maximum ply.
        if (shared.stop.load(std::memory_order_relaxed) || draw_by_rule(pos, ss->ply) || ss->ply >= MaxPly)
            return ss->ply >= MaxPly && !ss->in_check ? Eval::evaluate(pos) : jittered_draw(thread);

        // Mate distance pruning: no line from here beats a shorter mate.
        alpha = std::max(mated_in(ss->ply), alpha);
        beta = std::min(mate_in(ss->ply + 1), beta);
        if (alpha >= beta)
            return alpha;
    }

    // Child set-up.
    (ss + 1)->ply = ss->ply + 1;
    (ss + 1)->tt_pv = false;
    (ss + 1)->excluded_move = NoMove;
    (ss + 2)->killers[0] = (ss + 2)->killers[1] = NoMove;
    if (!rootNode)
        (ss + 2)->stat_score = 0;
    node.prevSq = move_to((ss - 1)->current_move);

    // Hash lookup.
    node.excludedMove = ss->excluded_move;
    node.key = pos.hash_key();
    if (node.excludedMove)
        node.key ^= Key(node.excludedMove) * ExclusionMultiplier + ExclusionIncrement;
    node.tte = shared.tt.lookup(node.key, ss->tt_hit);
    HashEntry* const tte = node.tte;
    node.ttValue = ss->tt_hit ? from_hash_value(tte->value(), ss->ply, pos.halfmove_clock()) : NoValue;
    const Value ttValue = node.ttValue;
    node.ttMove = rootNode ? thread->root_moves[thread->pv_index].pv[0] : ss->tt_hit ? tte->move() : NoMove;
    const Move ttMove = node.ttMove;
    if (!node.excludedMove)
        ss->tt_pv = IsPv || (ss->tt_hit && tte->is_pv());
    node.formerPv = ss->tt_pv && !IsPv;

    // A quiet move that leads to a PV node near the root is worth remembering.
    if (ss->tt_pv && depth > 12 && ss->ply - 1 < PlyHistoryPlies && !node.priorCapture
        && is_real_move((ss - 1)->current_move))
        thread->ply_history.entry[ss->ply - 1][move_from_to((ss - 1)->current_move)].apply_bonus(
            history_bonus(depth - 5));

    // Running share of hash hits, for the reductions.
    thread->hash_hit_average = (4095 * thread->hash_hit_average >> 12) + 1024 * ss->tt_hit;

    // Hash cutoff.
    if (!IsPv && ss->tt_hit && tte->depth() >= depth && ttValue != NoValue && bound_allows(tte, ttValue, beta)) {
        if (ttMove)
            learn_from_hash_cutoff(pos, ss, node, depth, beta);
        // Close to the fifty-move limit the stored score may be out of date.
        if (pos.halfmove_clock() < 90)
            return ttValue;
    }

    // Tablebases.
    Value bestValue = -InfiniteValue, maxValue = InfiniteValue;
    if (!rootNode) {
        const Value tbValue = probe_tablebases(pos, ss, node, depth, alpha, beta, bestValue, maxValue, IsPv);
        if (tbValue != NoValue)
            return tbValue;
    }

    // Static evaluation.
    if (ss->in_check)
        ss->static_eval = NoValue;
    else {
        const Value eval = evaluate_node(pos, ss, node, depth);
        node.improving = is_improving(ss);

        if (!IsPv) {
            // Child-node futility: the child cannot fall below beta even with a margin.
            if (depth < 9 && eval - 234 * (depth - node.improving) >= beta && eval < KnownWinValue)
                return eval;

            // Null move.
            const Value nullValue = try_null_move(pos, ss, eval, beta, depth, cutNode, node.improving, node);
            if (nullValue != NoValue)
                return nullValue;

            // Probcut.
            if (depth > 4 && std::abs(beta) < TbWinInMaxPlyValue) {
                const Value probValue = try_probcut(pos, ss, beta, depth, cutNode, node.improving, node);
                if (probValue != NoValue)
                    return probValue;
            }
        }

        // Without a hash move a deep PV node is searched shallower first.
        if (IsPv && depth >= 6 && !ttMove)
            depth -= 2;
    }

    // In check with a strong hash capture: the capture almost surely wins.
    node.ttCapture = ttMove && pos.is_capture_or_promotion(ttMove);
    if (!IsPv && ss->in_check && depth >= 4 && node.ttCapture && (tte->bound() & LowerBound)
        && tte->depth() >= depth - 3 && ttValue >= beta + 400 && std::abs(ttValue) <= KnownWinValue
        && std::abs(beta) <= KnownWinValue)
        return beta + 400;

    // Move loop set-up.
    const PieceToTable* contHist[SelectorContinuations];
    set_continuations(ss, contHist);
    const Move counterMove = thread->counter_moves.entry[pos.piece_on(node.prevSq)][node.prevSq];
    MoveSelector mp(pos, shared.tt, ttMove, depth, &thread->from_to_history, &thread->ply_history,
                    &thread->capture_history, contHist, counterMove, ss->killers, ss->ply);

    const NodeMark mark(shared.marks, thread, node.key, ss->ply);
    node.markedByOther = mark.marked_by_other();

    Move pv[MaxPly + 1];
    Move quietsSearched[64], capturesSearched[32];
    int quietCount = 0, captureCount = 0, moveCount = 0;
    Move bestMove = NoMove;
    Value value = bestValue;
    PositionState st;

    // The moves.
    for (Move move; (move = mp.pick_next(node.moveCountPruning)) != NoMove;) {
        if (move == node.excludedMove)
            continue;
        // At the root only the moves of the current line group are searched.
        if (rootNode) {
            const auto first = thread->root_moves.begin() + thread->pv_index;
            const auto last = thread->root_moves.begin() + thread->pv_last;
            if (std::find(first, last, move) == last)
                continue;
        } else if (!pos.is_legal(move))
            continue;

        ss->move_count = ++moveCount;
        // The child's hash entry is fetched before the pruning and extension
        // tests, which gives the memory time; a pruned move wastes the fetch.
        prefetch_hash_cluster(shared.tt, pos.hash_key_after_move(move));

        if (rootNode && thread->as_main() && shared.elapsed() > CurrentMoveDelayMs)
            shared.report.on_current_move(depth, move, moveCount + int(thread->pv_index), pos.is_chess960());
        if (IsPv)
            (ss + 1)->pv_line = nullptr;

        const MoveInfo mv{move,
                          pos.moved_piece(move),
                          move_to(move),
                          pos.is_capture_or_promotion(move),
                          pos.move_gives_check(move),
                          IsPv && ttMove && (tte->bound() & UpperBound) && ttValue < alpha + 200 + 100 * depth
                              && tte->depth() >= depth};
        Depth newDepth = depth - 1;

        // Shallow-depth pruning, once a score is secured and while the side
        // to move has pieces (without them zugzwang makes pruning unsound).
        if (!rootNode && pos.piece_material(us) && bestValue > -TbWinInMaxPlyValue) {
            node.moveCountPruning = moveCount >= futility_move_limit(node.improving, depth);
            const int lmrDepth = std::max(newDepth - lmr_reduction(node.improving, depth, moveCount), 0);
            if (prune_at_shallow_depth(pos, ss, thread, mv, contHist, lmrDepth, depth, alpha))
                continue;
        }

        // Extensions.
        const Extension extension = extension_for(pos, ss, node, mv, depth, beta, cutNode, rootNode);
        if (extension.cutoff != NoValue)
            return extension.cutoff;
        newDepth += extension.plies;

        // Make the move.
        ss->current_move = move;
        ss->cont_table = &thread->follow_up_history->table[ss->in_check][mv.noisy][mv.piece][mv.to];
        pos.make_move(move, st, mv.givesCheck);
        (ss + 1)->pv_distance = ss->pv_distance + moveCount - 1;

        // Late-move reduction, else a zero-window search at full depth.
        if (worth_reducing<Kind>(pos, ss, thread, node, mv, depth, moveCount, alpha, rootNode, cutNode)) {
            const int r =
                reduction_for<Kind>(pos, ss, thread, node, mv, contHist, depth, moveCount, alpha, rootNode, cutNode);
            value = search_reduced(pos, ss, mv, newDepth, r, alpha, cutNode);
        } else if (!IsPv || moveCount > 1)
            value = -search_node<NonPV>(pos, ss + 1, -(alpha + 1), -alpha, newDepth, !cutNode);

        // Full window for the first move and for moves that may raise alpha.
        if (IsPv && (moveCount == 1 || (value > alpha && (rootNode || value < beta)))) {
            pv[0] = NoMove;
            (ss + 1)->pv_line = pv;
            value = -search_node<PV>(pos, ss + 1, -beta, -alpha, std::min(newDepth, rootNode ? depth : depth + 1));
        }

        // Unmake; a stopped search returns nothing usable.
        pos.unmake_move(move);
        if (shared.stop.load(std::memory_order_relaxed))
            return DrawValue;

        if (rootNode)
            record_root_move(thread, ss, move, value, alpha, moveCount);

        // Best move.
        if (value > bestValue) {
            bestValue = value;
            if (value > alpha) {
                bestMove = move;
                if (IsPv && !rootNode)
                    update_pv(ss->pv_line, move, (ss + 1)->pv_line);
                if (IsPv && value < beta)
                    alpha = value;
                else {
                    ss->stat_score = 0;
                    break;
                }
            }
        }

        // Remember the moves that did not become best, for the statistics.
        if (move != bestMove) {
            if (mv.noisy && captureCount < 32)
                capturesSearched[captureCount++] = move;
            else if (!mv.noisy && quietCount < 64)
                quietsSearched[quietCount++] = move;
        }
    }

    // After the loop: mate, stalemate or the statistics of the best move.
    if (!moveCount)
        bestValue = node.excludedMove ? alpha : ss->in_check ? mated_in(ss->ply) : DrawValue;
    else if (bestMove)
        record_best_move_stats(pos, ss, bestMove, bestValue, beta, node.prevSq, quietsSearched, quietCount,
                               capturesSearched, captureCount, depth);
    // A fail low rewards the parent's quiet move that led here.
    else if (!node.priorCapture && (IsPv || depth >= 3))
        update_continuations(ss - 1, pos.piece_on(node.prevSq), node.prevSq, history_bonus(depth));

    if (IsPv)
        bestValue = std::min(bestValue, maxValue);

    if (bestValue <= alpha)
        ss->tt_pv = ss->tt_pv || ((ss - 1)->tt_pv && depth > 3);
    else if (depth > 3)
        ss->tt_pv = ss->tt_pv && (ss + 1)->tt_pv;

    if (!node.excludedMove && !(rootNode && thread->pv_index)) {
        const BoundKind bound = bestValue >= beta ? LowerBound : IsPv && bestMove ? ExactBound : UpperBound;
        tte->store(node.key, to_hash_value(bestValue, ss->ply), ss->tt_pv, bound, depth, bestMove, ss->static_eval,
                   shared.tt.generation());
    }
    return bestValue;
}

template Value search_node<PV>(Position&, SearchFrame*, Value, Value, Depth, bool);
template Value search_node<NonPV>(Position&, SearchFrame*, Value, Value, Depth, bool);
