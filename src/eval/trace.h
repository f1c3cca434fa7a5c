// The `eval` report: the classical evaluation broken down by term and colour.
#pragma once

#include <string>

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

// The report of the `eval` command for pos (owned by a thread). Sets that
// thread's contempt to zero, which it keeps afterwards.
std::string trace_evaluation(const Position& pos);

} // namespace Eval
