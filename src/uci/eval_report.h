// The report of the `eval` command: the classical evaluation term by term,
// the network's value and the final evaluation, in pawns from white's view.
#pragma once

#include <string>

class Position;

namespace Eval {

// The report for pos (owned by a thread). Sets that thread's contempt to
// zero, which it keeps afterwards.
std::string trace_evaluation(const Position& pos);

} // namespace Eval
