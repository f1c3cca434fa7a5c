// The report of a thread's principal variations at one moment of its search.
#pragma once

#include "core/types.h"
#include "search/search_report.h"

class Thread;

// The lines of the thread's first root moves, as many as the MultiPV setting
// asks for. At depth 1 only the lines searched so far are reported; a root
// move not searched again in this iteration shows its previous depth and
// score. The line searched last is marked as a bound when its score lies
// outside alpha .. beta. While the tables ranked the root, a line without a
// mate shows the tablebase score.
IterationReport iteration_report(const Thread& thread, Depth depth, Value alpha, Value beta);
