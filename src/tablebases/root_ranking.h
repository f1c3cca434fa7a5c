// Ranking of the root moves by the tablebases before a search, and the
// per-search settings that say when the search itself may probe.
#pragma once

#include "search/root_move.h"

class Position;

namespace Syzygy {

// Per-search settings, written by tablebase_rank_root before the search
// threads start and only read while they run.
extern int ProbeCardinality;  // probe positions with at most this many pieces; 0: never
extern int ProbeDepthSetting; // at exactly ProbeCardinality pieces, probe only at this depth or deeper
extern bool RespectRule50;    // cursed wins and blessed losses count as draws
extern bool RootInTablebase;  // the root moves were ranked by the tables

// Ranks and stably reorders the root moves when the root is in the tables;
// otherwise leaves every tablebase_rank at 0. Reads the options
// Syzygy50MoveRule, SyzygyProbeDepth and SyzygyProbeLimit.
void tablebase_rank_root(Position& pos, RootMoves& rootMoves);

// Rank every move by the DTZ (or, failing that, the WDL) tables; false when a
// needed table is missing.
bool rank_root_by_dtz(Position& pos, RootMoves& rootMoves);
bool rank_root_by_wdl(Position& pos, RootMoves& rootMoves);

} // namespace Syzygy
