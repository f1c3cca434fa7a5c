#include "search/move_selector.h"

#include <algorithm>
#include <cstddef>

#include "movegen/position_rules.h"
#include "position/position.h"
#include "threads/tt_prefetch.h"

namespace {

// Puts every quiet evasion behind every capture.
constexpr int QuietEvasionOffset = 1 << 28;

bool is_usable_hash_move(const Position& pos, Move m) { return m != NoMove && is_pseudo_legal(pos, m); }

} // namespace

// First the moves at the limit are swapped into the front behind the first
// move, in generation order and without a branch per move; that moves the
// others exactly as inserting each one at once would. Then the front is
// sorted by insertion, ties in generation order.
void sort_partially(ScoredMove* begin, ScoredMove* end, int limit) {
    if (end - begin < 2)
        return;
    // Points at the last move of the front, not past it; the first move belongs to the front even
    // when it is below the limit.
    ScoredMove* sortedEnd = begin;
    // Values 5, 1, 9, 7 with limit 6 become 5, 9, 1, 7 and then 5, 9, 7, 1; sorting the front of
    // three gives 9, 7, 5, 1.
    for (ScoredMove* p = begin + 1; p < end; ++p) {
        const bool taken = p->value >= limit;
        // sortedEnd + 1 if taken, else p (itself: no change); written as
        // arithmetic, which the compiler cannot turn back into a branch.
        ScoredMove* const slot = p + ((sortedEnd + 1 - p) & -std::ptrdiff_t(taken));
        const ScoredMove m = *p;
        *p = *slot;
        *slot = m;
        sortedEnd += taken;
    }
    for (ScoredMove* p = begin + 1; p <= sortedEnd; ++p) {
        const ScoredMove taken = *p;
        ScoredMove* q = p;
        for (; q != begin && (q - 1)->value < taken.value; --q)
            *q = *(q - 1);
        *q = taken;
    }
}

MoveSelector::MoveSelector(const Position& p, const TranspositionTable& tt, Move hm, Depth d, const FromToHistory* ft,
                           const PlyHistory* ph, const CaptureHistory* ch, const PieceToTable** cont, Move counterMove,
                           const Move* killers, int pl)
    : pos(p), table(tt), fromToHistory(ft), plyHistory(ph), captureHistory(ch), continuations(cont),
      hashMove(hm), refutations{{killers[0], 0}, {killers[1], 0}, {counterMove, 0}}, depth(d), ply(pl) {
    stage = SelectorStage((pos.checkers() ? EvasionHashMove : MainHashMove) + !is_usable_hash_move(pos, hm));
}

MoveSelector::MoveSelector(const Position& p, const TranspositionTable& tt, Move hm, Depth d, const FromToHistory* ft,
                           const CaptureHistory* ch, const PieceToTable** cont, Square recapture)
    : pos(p), table(tt), fromToHistory(ft), captureHistory(ch), continuations(cont), hashMove(hm),
      recaptureSquare(recapture), depth(d) {
    if (pos.checkers())
        stage = SelectorStage(EvasionHashMove + !is_usable_hash_move(pos, hm));
    else if (hm == NoMove || (depth <= QsDepthRecaptures && move_to(hm) != recaptureSquare))
        stage = QCaptureGen;
    else
        stage = SelectorStage(QHashMove + !is_pseudo_legal(pos, hm));
}

MoveSelector::MoveSelector(const Position& p, const TranspositionTable& tt, Move hm, Value th, const CaptureHistory* ch)
    : pos(p), table(tt), captureHistory(ch), hashMove(hm), threshold(th) {
    const bool usable =
        hm != NoMove && pos.is_capture(hm) && is_pseudo_legal(pos, hm) && pos.exchange_at_least(hm, threshold);
    stage = usable ? ProbcutHashMove : ProbcutGen;
}

// Writing starts at cur, so the caller must set it first. cur stays on the first new move, which
// lets score cover exactly this batch.
void MoveSelector::generate_into(GenKind kind) {
    ScoredMove* const limit = moves + MaxMoves;
    switch (kind) {
    case Captures: endMoves = generate<Captures>(pos, cur, limit); break;
    case Quiets: endMoves = generate<Quiets>(pos, cur, limit); break;
    case QuietChecks: endMoves = generate<QuietChecks>(pos, cur, limit); break;
    case Evasions: endMoves = generate<Evasions>(pos, cur, limit); break;
    default: break;
    }
}

template <>
void MoveSelector::score<Captures>() {
    for (ScoredMove* m = cur; m < endMoves; ++m) {
        // Captures are tried soon after they are scored, in quiescence most
        // of all: the hash entry of the position after each is fetched now,
        // which leaves the memory more time than a fetch just before the move.
        prefetch_hash_cluster(table, pos.hash_key_after_move(m->move));
        const Square to = move_to(m->move);
        const Piece victim = pos.piece_on(to);
        m->value =
            6 * int(PieceWorth[Mg][victim]) + captureHistory->entry[pos.moved_piece(m->move)][to][type_of(victim)];
    }
}

template <>
void MoveSelector::score<Quiets>() {
    const Color us = pos.side_to_move();
    // Depth 7 gives weight 2, depth 12 and above 4. Below depth 3 or from ply 4 on the weight is
    // 0, and the ply table is not read, which also keeps ply within its bounds.
    const int plyWeight = ply < PlyHistoryPlies ? std::min(depth / 3, 4) : 0;
    for (ScoredMove* m = cur; m < endMoves; ++m) {
        const Piece pc = pos.moved_piece(m->move);
        const Square to = move_to(m->move);
        m->value = fromToHistory->at(us, m->move) + 2 * continuations[0]->at(pc, to) + continuations[1]->at(pc, to)
                   + continuations[3]->at(pc, to) + continuations[5]->at(pc, to);
        if (plyWeight)
            m->value += plyWeight * plyHistory->entry[ply][move_from_to(m->move)];
    }
}

template <>
void MoveSelector::score<Evasions>() {
    const Color us = pos.side_to_move();
    for (ScoredMove* m = cur; m < endMoves; ++m) {
        const Piece pc = pos.moved_piece(m->move);
        // Among captures of the same piece the lower piece type goes first. Quiet scores reach at
        // most 13365 + 2 * 29952 = 73269, far less than the offset, so they cannot overtake a
        // capture.
        if (pos.is_capture(m->move))
            m->value = int(PieceWorth[Mg][pos.piece_on(move_to(m->move))]) - int(type_of(pc));
        else
            m->value =
                fromToHistory->at(us, m->move) + 2 * continuations[0]->at(pc, move_to(m->move)) - QuietEvasionOffset;
    }
}

// Best-first moves the highest score (the first of equals) to the cursor
// before testing it; in-order takes the moves as they stand.
template <MoveSelector::PickOrder Order, typename Accept>
Move MoveSelector::select(Accept accept) {
    // cur outlives the call, so the next one resumes behind the returned move. Picking the best
    // per call spares the sorting of moves that are never asked for.
    for (; cur < endMoves; ++cur) {
        if constexpr (Order == BestFirst) {
            // The first of the highest, kept in registers so that the
            // comparisons become conditional moves rather than branches.
            ScoredMove* best = cur;
            int bestValue = cur->value;
            for (ScoredMove* p = cur + 1; p < endMoves; ++p) {
                const bool better = p->value > bestValue;
                best = better ? p : best;
                bestValue = better ? p->value : bestValue;
            }
            std::swap(*cur, *best);
        }
        // The hash move is tested first because accept may have a side effect: GoodCaptures would
        // otherwise store it among the bad captures and return it again later.
        if (cur->move != hashMove && accept())
            return (cur++)->move;
    }
    return NoMove;
}

Move MoveSelector::pick_next(bool skipQuiets) {
    for (;;)
        switch (stage) {
        case MainHashMove:
        case EvasionHashMove:
        case ProbcutHashMove:
        case QHashMove: advance(); return hashMove;

        case CaptureGen:
        case ProbcutGen:
        case QCaptureGen:
            cur = endBadCaptures = moves;
            generate_into(Captures);
            score<Captures>();
            advance();
            break;

        case GoodCaptures:
            if (Move m = select<BestFirst>([&] {
                    if (pos.exchange_at_least(cur->move, -69 * cur->value / 1024))
                        return true;
                    *endBadCaptures++ = *cur;
                    return false;
                }))
                return m;
            refutationEnd = refutations + 3;
            if (refutations[2].move == refutations[0].move || refutations[2].move == refutations[1].move)
                refutationEnd = refutations + 2;
            cur = refutations;
            endMoves = refutationEnd;
            advance();
            break;

        case Refutations:
            if (Move m = select<InOrder>([&] {
                    return cur->move != NoMove && !pos.is_capture(cur->move) && is_pseudo_legal(pos, cur->move);
                }))
                return m;
            advance();
            break;

        case QuietGen:
            if (!skipQuiets) {
                cur = endBadCaptures;
                generate_into(Quiets);
                score<Quiets>();
                sort_partially(cur, endMoves, -3000 * depth);
            }
            advance();
            break;

        case QuietMoves:
            if (!skipQuiets)
                if (Move m = select<InOrder>([&] {
                        return cur->move != refutations[0].move && cur->move != refutations[1].move
                               && cur->move != refutations[2].move;
                    }))
                    return m;
            cur = moves;
            endMoves = endBadCaptures;
            advance();
            break;

        case BadCaptures: return select<InOrder>([] { return true; });

        case EvasionGen:
            cur = moves;
            generate_into(Evasions);
            score<Evasions>();
            advance();
            break;

        case EvasionMoves: return select<BestFirst>([] { return true; });

        case ProbcutCaptures: return select<BestFirst>([&] { return pos.exchange_at_least(cur->move, threshold); });

        case QCaptures:
            if (Move m = select<BestFirst>(
                    [&] { return depth > QsDepthRecaptures || move_to(cur->move) == recaptureSquare; }))
                return m;
            if (depth != QsDepthChecks)
                return NoMove;
            advance();
            break;

        case QCheckGen:
            cur = moves;
            generate_into(QuietChecks);
            advance();
            break;

        case QChecks: return select<InOrder>([] { return true; });
        }
}
