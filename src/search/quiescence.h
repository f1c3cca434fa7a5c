// Resolves captures (and, at the first quiescence ply, quiet checks; in
// check, all evasions) below the horizon of the node search.
#pragma once

#include "core/types.h"
#include "search/node_kind.h"

class Position;
struct SearchFrame;

// depth is QsDepthChecks (0) or below. The position's owner thread supplies
// the statistics.
template <NodeKind Kind>
Value quiesce(Position& pos, SearchFrame* frame, Value alpha, Value beta, Depth depth);
