// Ranking of the root moves by the tablebases before a search, and the
// limits that say when the search itself may probe.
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

// The options that say when the tables are used.
struct ProbeOptions {
    bool rule50 = true;  // Syzygy50MoveRule: cursed wins and blessed losses count as draws
    int probe_depth = 1; // SyzygyProbeDepth
    int probe_limit = 7; // SyzygyProbeLimit: at most this many pieces; 0: never
};

// When one search probes the tables below its root, as the ranking of its
// root moves leaves it.
struct SearchProbeLimits {
    int cardinality = 0;         // probe positions with at most this many pieces; 0: never
    int depth = 0;               // at exactly `cardinality` pieces, probe only at this depth or deeper
    bool rule50 = true;          // cursed wins and blessed losses count as draws
    bool root_in_tables = false; // the root moves were ranked by the tables
};

// Ranks and stably reorders the root moves when the root is in the tables;
// otherwise leaves every rank at 0. Returns the probe limits of the search.
SearchProbeLimits tablebase_rank_root(Position& pos, RankedMoves& rootMoves, const ProbeOptions& options);

// Rank every move by the DTZ (or, failing that, the WDL) tables; false when a
// needed table is missing. With rule50, wins and losses that the fifty-move
// rule spoils are ranked (and shown) as near draws.
bool rank_root_by_dtz(Position& pos, RankedMoves& rootMoves, bool rule50);
bool rank_root_by_wdl(Position& pos, RankedMoves& rootMoves, bool rule50);

} // namespace Syzygy
