#include "movegen/perft.h"

#include "movegen/movegen.h"
#include "position/position.h"

namespace {

// Leaf count below pos, d >= 2. At the last ply the legal list's size is the
// count, so the leaves themselves are never made. A stoppable count looks at
// the flag once a node of at least two plies: it returns soon after the
// flag is set, with a count that is then of no use.
template <bool Stoppable>
uint64_t count_below(Position& pos, int depth, const std::atomic<bool>* stop) {
    if constexpr (Stoppable)
        if (stop->load(std::memory_order_relaxed))
            return 0;
    ScoredMove moves[MaxMoves];
    ScoredMove* const end = generate<Legal>(pos, moves, moves + MaxMoves);
    uint64_t nodes = 0;
    PositionState state;
    for (ScoredMove* m = moves; m != end; ++m) {
        pos.make_move(m->move, state);
        if (depth == 2) {
            ScoredMove replies[MaxMoves];
            nodes += uint64_t(generate<Legal>(pos, replies, replies + MaxMoves) - replies);
        } else
            nodes += count_below<Stoppable>(pos, depth - 1, stop);
        pos.unmake_move(m->move);
    }
    return nodes;
}

template <bool Stoppable>
uint64_t count_after(Position& pos, Move m, int depth, const std::atomic<bool>* stop) {
    if (depth <= 1)
        return 1;
    PositionState state;
    pos.make_move(m, state);
    const uint64_t count = depth == 2 ? MoveList<Legal>(pos).size() : count_below<Stoppable>(pos, depth - 1, stop);
    pos.unmake_move(m);
    return count;
}

} // namespace

std::optional<uint64_t> perft(Position& pos, int depth, const PerftRootCount& onRootMove,
                              const std::atomic<bool>& stop) {
    uint64_t total = 0;
    for (const ScoredMove& m : MoveList<Legal>(pos)) {
        const uint64_t count = count_after<true>(pos, m.move, depth, &stop);
        if (stop.load(std::memory_order_relaxed))
            return std::nullopt;
        onRootMove(m.move, count);
        total += count;
    }
    return total;
}

uint64_t perft_count(Position& pos, int depth) {
    if (depth <= 0)
        return 1;
    uint64_t total = 0;
    for (const ScoredMove& m : MoveList<Legal>(pos))
        total += count_after<false>(pos, m.move, depth, nullptr);
    return total;
}
