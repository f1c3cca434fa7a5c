#include "tablebases/root_ranking.h"

#include <algorithm>

#include "movegen/movegen.h"
#include "position/position.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"

namespace Syzygy {

namespace {

// Shown score of a rank: a sure win or loss is shown as the largest
// tablebase score; one the fifty-move rule may spoil as a small edge.
Value score_of_rank(int rank, int bound) {
    if (rank >= bound)
        return MateInMaxPlyValue - 1;
    // Reached only when bound is 900. Rank 899 shows 99/200 of a pawn and ranks up to 803 show the
    // floor of 3/200, so a quicker win never shows less than a slower one.
    if (rank > 0)
        return Value(std::max(3, rank - 800) * PawnValueEg / 200);
    if (rank == 0)
        return DrawValue;
    if (rank > -bound)
        return Value(std::min(-3, rank + 800) * PawnValueEg / 200);
    return -MateInMaxPlyValue + 1;
}

// Has a position since the last zeroing move (and null move) repeated?
bool recent_repetition(const Position& pos) {
    // A repetition needs at least four plies, so the oldest states of the span are skipped: with 8
    // reversible plies n is 5, the current state and the four before it.
    const int n = std::min(pos.halfmove_clock(), pos.plies_since_null()) - 3;
    const PositionState* st = pos.state();
    for (int i = 0; i < n && st; ++i, st = st->prior)
        if (st->repetitionPly)
            return true;
    return false;
}

} // namespace

bool rank_root_by_dtz(Position& pos, RankedMoves& rootMoves, bool rule50) {
    const int cnt50 = pos.halfmove_clock();
    const bool rep = recent_repetition(pos);
    const int bound = rule50 ? 900 : 1;
    PositionState st;

    for (RankedMove& rm : rootMoves) {
        const Move m = rm.move;
        ProbeStatus status = Success;
        int dtz;
        pos.make_move(m, st);
        if (pos.halfmove_clock() == 0)
            dtz = zeroing_dtz(WdlScore(-capture_resolve(pos, false, status)));
        else {
            dtz = -dtz_probe(pos, status);
            dtz += (dtz > 0) - (dtz < 0);
        }
        // A mating move: one ply to the end of the game.
        if (pos.checkers() && dtz == 2 && MoveList<Legal>(pos).size() == 0)
            dtz = 1;
        pos.unmake_move(m);
        if (status == Failed)
            return false;

        int rank = 0;
        if (dtz > 0)
            rank = dtz + cnt50 <= 99 && !rep ? 1000 : 1000 - (dtz + cnt50);
        else if (dtz < 0)
            rank = -2 * dtz + cnt50 < 100 ? -1000 : -1000 + (-dtz + cnt50);
        rm.rank = rank;
        rm.score = score_of_rank(rank, bound);
    }
    return true;
}

bool rank_root_by_wdl(Position& pos, RankedMoves& rootMoves, bool rule50) {
    static constexpr int RankOf[] = {-1000, -899, 0, 899, 1000};
    static constexpr Value ScoreOf[] = {-MateInMaxPlyValue + 1, Value(-2), DrawValue, Value(2), MateInMaxPlyValue - 1};
    PositionState st;

    for (RankedMove& rm : rootMoves) {
        const Move m = rm.move;
        ProbeStatus status = Success;
        pos.make_move(m, st);
        int wdl = -capture_resolve(pos, false, status);
        pos.unmake_move(m);
        if (status == Failed)
            return false;

        rm.rank = RankOf[wdl + 2];
        if (!rule50)
            wdl = wdl > 0 ? Win : wdl < 0 ? Loss : Draw;
        rm.score = ScoreOf[wdl + 2];
    }
    return true;
}

SearchProbeLimits tablebase_rank_root(Position& pos, RankedMoves& rootMoves, const ProbeOptions& options) {
    SearchProbeLimits limits;
    limits.rule50 = options.rule50;
    limits.depth = options.probe_depth;
    limits.cardinality = options.probe_limit;
    if (limits.cardinality > LargestTableSize) {
        limits.cardinality = LargestTableSize;
        limits.depth = 0;
    }

    bool dtzAvailable = true;
    if (!rootMoves.empty() && limits.cardinality >= pos.count_all() && !pos.can_castle(AnyCastling)) {
        limits.root_in_tables = rank_root_by_dtz(pos, rootMoves, limits.rule50);
        if (!limits.root_in_tables) {
            dtzAvailable = false;
            limits.root_in_tables = rank_root_by_wdl(pos, rootMoves, limits.rule50);
        }
    }

    if (limits.root_in_tables) {
        std::stable_sort(rootMoves.begin(), rootMoves.end(),
                         [](const RankedMove& a, const RankedMove& b) { return a.rank > b.rank; });
        // With DTZ ranking the root already plays perfectly; probing below it
        // only helps when WDL alone ranked a position that is not lost or drawn.
        if (dtzAvailable || rootMoves[0].score <= DrawValue)
            limits.cardinality = 0;
    } else
        for (RankedMove& rm : rootMoves)
            rm.rank = 0;
    return limits;
}

} // namespace Syzygy
