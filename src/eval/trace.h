// The classical evaluation broken down by term and colour, for the `eval`
// report (uci/eval_report.h).
#pragma once

#include "core/types.h"

class Position;

namespace Eval {

// Row numbers of the report's table; 0 and 7 are unused.
enum TraceTerm : int {
    PawnsTerm = 1,
    KnightsTerm,
    BishopsTerm,
    RooksTerm,
    QueensTerm,
    KingSafetyTerm,
    MaterialTerm = 8,
    ImbalanceTerm,
    MobilityTerm,
    ThreatsTerm,
    PassedTerm,
    SpaceTerm,
    WinnableTerm,
    TotalTerm,
    TraceTermCount
};

// Filled by traced_classical_value. One table for the process: tracing runs
// only on the command-loop thread while no search runs.
extern Score TraceTable[TraceTermCount][ColorCount];

// classical_value that records each term in TraceTable as it goes; the table
// must be cleared by the caller.
Value traced_classical_value(const Position& pos);

} // namespace Eval
