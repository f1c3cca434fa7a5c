#include "search/root_move.h"

#include <algorithm>

#include "movegen/movegen.h"

RootMoves root_moves_for(Position& pos, const std::vector<Move>& searchmoves, const Syzygy::ProbeOptions& options,
                         Syzygy::SearchProbeLimits& limits) {
    Syzygy::RankedMoves ranked;
    for (const ScoredMove& m : MoveList<Legal>(pos))
        if (searchmoves.empty() || std::find(searchmoves.begin(), searchmoves.end(), m.move) != searchmoves.end())
            ranked.emplace_back(m.move);

    limits = ranked.empty() ? Syzygy::SearchProbeLimits() : Syzygy::tablebase_rank_root(pos, ranked, options);

    RootMoves rootMoves;
    rootMoves.reserve(ranked.size());
    for (const Syzygy::RankedMove& r : ranked) {
        RootMove& rm = rootMoves.emplace_back(r.move);
        rm.tablebase_rank = r.rank;
        rm.tablebase_score = r.score;
    }
    return rootMoves;
}
