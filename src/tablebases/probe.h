// What the search asks of the endgame tablebases. Until tables can be read
// these answer "no tables": nothing is ranked and nothing is probed.
#pragma once

#include "core/types.h"
#include "search/root_move.h"

class Position;

namespace Syzygy {

enum WdlScore : int { Loss = -2, BlessedLoss = -1, Draw = 0, CursedWin = 1, Win = 2 };
enum ProbeStatus : int { OpponentSide = -1, Failed = 0, Success = 1, ZeroingBestMove = 2 };

// Per-search settings written by tablebase_rank_root, read by the search.
extern int ProbeCardinality;  // probe positions with at most this many pieces; 0 = never
extern int ProbeDepthSetting; // at exactly ProbeCardinality pieces, probe only from this depth
extern bool RespectRule50;
extern bool RootInTablebase; // the root moves were ranked by tables

WdlScore wdl_probe(Position& pos, ProbeStatus& status);

// Ranks (and may reorder) the root moves before a search starts.
void tablebase_rank_root(Position& pos, RootMoves& rootMoves);

} // namespace Syzygy
