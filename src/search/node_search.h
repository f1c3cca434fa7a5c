// The principal-variation alpha-beta search below the root of each iteration.
#pragma once

#include "core/types.h"
#include "search/node_kind.h"

class Position;
struct SearchFrame;

// PV nodes (the root among them, at ply 0) take an open window; NonPV nodes
// a zero window (beta == alpha + 1) and whether they are expected to fail high.
template <NodeKind Kind>
Value search_node(Position& pos, SearchFrame* frame, Value alpha, Value beta, Depth depth, bool cutNode = false);
