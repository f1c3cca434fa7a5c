// Opening positions for self-play, read from an EPD list.
#pragma once

#include <string>
#include <vector>

namespace Training {

// The FEN of an EPD line: its four position fields plus the halfmove clock
// and move number of its "hmvc" and "fmvn" operations (0 and 1 when absent).
// Empty for a line with fewer than four fields.
std::string epd_to_fen(const std::string& line);

// The FENs of every line of an EPD (or FEN) file that a position accepts;
// empty if the file cannot be read.
std::vector<std::string> read_openings(const std::string& path);

} // namespace Training
