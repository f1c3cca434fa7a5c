// Ranking of the root moves by the tablebases before a search, and the
// per-search settings that say when the search itself may probe.
#pragma once

#include <vector>

#include "core/types.h"

class Position;

namespace Syzygy {

// A root move with what the tables say about it.
struct RankedMove {
    explicit RankedMove(Move m) : move(m) {}

    Move move;
    int rank = 0;            // higher is better; 0 when not ranked
    Value score = DrawValue; // the score shown for the move while the root is in the tables
};

using RankedMoves = std::vector<RankedMove>;

// Per-search settings, written by tablebase_rank_root before the search
// threads start and only read while they run.
extern int ProbeCardinality;  // probe positions with at most this many pieces; 0: never
extern int ProbeDepthSetting; // at exactly ProbeCardinality pieces, probe only at this depth or deeper
extern bool RespectRule50;    // cursed wins and blessed losses count as draws
extern bool RootInTablebase;  // the root moves were ranked by the tables

// Ranks and stably reorders the root moves when the root is in the tables;
// otherwise leaves every rank at 0. Reads the options Syzygy50MoveRule,
// SyzygyProbeDepth and SyzygyProbeLimit.
void tablebase_rank_root(Position& pos, RankedMoves& rootMoves);

// Rank every move by the DTZ (or, failing that, the WDL) tables; false when a
// needed table is missing.
bool rank_root_by_dtz(Position& pos, RankedMoves& rootMoves);
bool rank_root_by_wdl(Position& pos, RankedMoves& rootMoves);

} // namespace Syzygy
