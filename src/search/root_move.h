// One legal move at the root of a search with what the search and the
// tablebase ranking record about it.
#pragma once

#include <vector>

#include "core/types.h"
#include "tablebases/root_ranking.h"

class Position;

struct RootMove {
    explicit RootMove(Move m) : pv(1, m) {}

    bool operator==(Move m) const { return pv[0] == m; }
    // Higher score first; equal scores by the score of the previous iteration.
    bool operator<(const RootMove& other) const {
        return other.score != score ? other.score < score : other.prev_score < prev_score;
    }

    Value score = -InfiniteValue;      // latest search score; -InfiniteValue when not best in the last root search
    Value prev_score = -InfiniteValue; // score at the start of the current iteration
    int sel_depth = 0;
    int tablebase_rank = 0; // higher is better; 0 when not ranked
    Value tablebase_score = DrawValue;
    std::vector<Move> pv; // pv[0] is the move itself
};

using RootMoves = std::vector<RootMove>;

// The root moves of a search from pos: its legal moves in generation order,
// only those in searchmoves unless that is empty, ranked and stably reordered
// by the tablebases when the root is in them. Sets the probe limits of the
// search. No search may run.
RootMoves root_moves_for(Position& pos, const std::vector<Move>& searchmoves, const Syzygy::ProbeOptions& options,
                         Syzygy::SearchProbeLimits& limits);
