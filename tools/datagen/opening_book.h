// Opening positions for self-play: read from an EPD list, or the positions
// closest to the initial one.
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

// The initial position and every distinct position reachable from it in at
// most `plies` moves, nearest first (1, 20 and 400 of them for 0-2 plies).
// A book of these lets self-play score the first moves of a game, which a
// list of book lines starts after. Needs the bitboard and position tables.
std::vector<std::string> start_tree(int plies);

// The 960 start positions of Chess960 in their standard numbering (0 to 959;
// 518 is the initial position of chess), with both sides' castling rights in
// the KQkq form every program reads for a start position.
std::vector<std::string> chess960_starts();

// True when castling in the position needs Chess960's rules: a side that may
// still castle has its king off the e-file or a castling rook off the corner.
// Needs the bitboard and position tables.
bool needs_chess960_rules(const std::string& fen);

} // namespace Training
