#include "search/pv_report.h"

#include <algorithm>
#include <cstdlib>

#include "search/thread.h"

IterationReport iteration_report(const Thread& thread, Depth depth, Value alpha, Value beta) {
    const SharedSearchState& shared = thread.shared;
    const RootMoves& rootMoves = thread.root_moves;
    const bool rootInTables = shared.tablebases.root_in_tables;

    IterationReport report;
    report.time = shared.elapsed() + 1;
    report.nodes = shared.total_nodes();
    report.tb_hits = shared.total_tb_hits() + (rootInTables ? rootMoves.size() : 0);
    if (report.time > 1000)
        report.hashfull = shared.tt.fill_permille();
    report.game_ply = thread.root_pos.game_ply();
    report.chess960 = thread.root_pos.is_chess960();

    const std::size_t multiPV = std::min(std::size_t(shared.settings.multi_pv), rootMoves.size());
    for (std::size_t i = 0; i < multiPV; ++i) {
        const RootMove& rm = rootMoves[i];
        const bool updated = rm.score != -InfiniteValue;
        if (depth == 1 && !updated && i > 0)
            continue;

        Value v = updated ? rm.score : rm.prev_score;
        if (v == -InfiniteValue)
            v = DrawValue;
        const bool tb = rootInTables && std::abs(v) < MateInMaxPlyValue;
        if (tb)
            v = rm.tablebase_score;

        ScoreBound bound = ScoreBound::Exact;
        if (!tb && i == thread.pv_index)
            bound = v >= beta ? ScoreBound::Lower : v <= alpha ? ScoreBound::Upper : ScoreBound::Exact;
        report.lines.push_back({int(i) + 1, updated ? depth : std::max(1, depth - 1), rm.sel_depth, v, bound, rm.pv});
    }
    return report;
}
