/*
 * Counts leaves by making and unmaking legal moves on one shared position. perft_root plays the
 * first ply and passes depths above 2 to count_below, which recurses. Both stop one ply early and
 * add the length of the last legal list: from the usual starting position, depth 2 makes 20 moves
 * and adds 20 replies for each, 400 in all.
 */
#include "movegen/perft.h"

#include <iostream>

#include "core/move_text.h"
#include "movegen/movegen.h"
#include "platform/sync_out.h"
#include "position/position.h"

namespace {

// Leaf count below pos, d >= 2. At the last ply the legal list's size is the
// count, so the leaves themselves are never made.
uint64_t count_below(Position& pos, int depth) {
    ScoredMove moves[MaxMoves];
    ScoredMove* const end = generate<Legal>(pos, moves, moves + MaxMoves);
    uint64_t nodes = 0;
    // One record serves all siblings, because each move is unmade before the next is made.
    PositionState state;
    for (ScoredMove* m = moves; m != end; ++m) {
        pos.make_move(m->move, state);
        // Tested for equality, so a call with depth 1 would miss the stop and recurse past zero.
        if (depth == 2) {
            ScoredMove replies[MaxMoves];
            nodes += uint64_t(generate<Legal>(pos, replies, replies + MaxMoves) - replies);
        } else
            nodes += count_below(pos, depth - 1);
        pos.unmake_move(m->move);
    }
    return nodes;
}

template <bool Report>
uint64_t perft_root(Position& pos, int depth) {
    uint64_t total = 0;
    for (const ScoredMove& m : MoveList<Legal>(pos)) {
        uint64_t count = 1;
        if (depth > 1) {
            PositionState state;
            pos.make_move(m.move, state);
            count = depth == 2 ? MoveList<Legal>(pos).size() : count_below(pos, depth - 1);
            pos.unmake_move(m.move);
        }
        if constexpr (Report)
            std::cout << SyncOut::Begin << format_move(m.move, pos.is_chess960()) << ": " << count << SyncOut::End;
        total += count;
    }
    return total;
}

} // namespace

uint64_t perft(Position& pos, int depth) { return perft_root<true>(pos, depth); }

// At depth 0 the position itself is the single leaf.
uint64_t perft_count(Position& pos, int depth) { return depth <= 0 ? 1 : perft_root<false>(pos, depth); }
