// Screening of FEN text that comes from outside before a position is set
// from it for searching.
#pragma once

#include <optional>
#include <string>

// Empty when the text describes a position the engine can search safely;
// otherwise a short description of the first problem found: a placement that
// walks off the board, not exactly one king per side, more than 16 pieces
// for a side, pawns on the first or last rank, the side not to move in
// check, or a negative half-move clock. Everything else (unknown characters,
// missing counters, a bad en-passant field) is tolerated as set_from_fen
// tolerates it.
std::optional<std::string> fen_problem(const std::string& fen);
