// The tablebase lines of the board display.
#pragma once

#include <string>

class Position;

namespace Syzygy {

// "\nTablebases WDL: ...\nTablebases DTZ: ..." exactly as the board display
// writes them after the checkers line, or empty when the tables cannot hold
// the position (more pieces than the largest table, or castling rights).
// Probes a scratch copy; `pos` is not changed.
std::string tablebase_display_lines(const Position& pos);

} // namespace Syzygy
