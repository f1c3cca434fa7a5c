// The tablebase probe of a node inside the search.
#pragma once

#include "core/types.h"
#include "position/position.h"
#include "tablebases/root_ranking.h"

namespace Syzygy {

enum class ProbeBound { Upper, Lower, Exact };

struct SearchProbe {
    bool probed = false; // the tables were consulted (the main thread then checks its clock early)
    bool hit = false;    // they answered: count a tbhit and use value and bound
    Value value = DrawValue;
    ProbeBound bound = ProbeBound::Exact;
};

// Probes the WDL tables at a non-root node when the search's probe limits
// (from tablebase_rank_root) allow it: few enough pieces (exactly the
// cardinality only at the limits' depth or deeper), a zeroed halfmove clock
// and no castling rights. A win is scored TB-win-in-ply as a lower bound, a
// loss as an upper bound; under the fifty-move rule cursed wins and blessed
// losses are near draws (+-2), otherwise they count as full wins and losses.
//
// The conditions are tested inline: most nodes fail them, and a call that
// only builds an empty result costs more than the test.
SearchProbe probe_tables_in_search(Position& pos, int ply, bool rule50);

inline SearchProbe probe_in_search(Position& pos, int ply, Depth depth, const SearchProbeLimits& limits) {
    const int pieces = pos.count_all();
    if (limits.cardinality <= 0 || pieces > limits.cardinality || (pieces == limits.cardinality && depth < limits.depth)
        || pos.halfmove_clock() != 0 || pos.can_castle(AnyCastling))
        return {};
    return probe_tables_in_search(pos, ply, limits.rule50);
}

} // namespace Syzygy
