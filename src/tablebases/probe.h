// WDL and DTZ probes of a position. Captures are resolved by a small search
// first because the tables hold no en-passant rights and are not to be
// trusted when the best move captures. The position is modified while
// probing and restored on return.
#pragma once

#include "tablebases/tb_types.h"

class Position;

namespace Syzygy {

// Win/draw/loss under the fifty-move rule for the side to move. Status is
// Success or ZeroingBestMove when the value is valid, Failed otherwise.
WdlScore wdl_probe(Position& pos, ProbeStatus& status);

// Plies to the next capture or pawn move: positive if the side to move wins,
// negative if it loses, 0 for a draw; wins and losses the fifty-move rule
// spoils or saves lie 100 further out. Meaningless when status is Failed.
int dtz_probe(Position& pos, ProbeStatus& status);

// The best WDL score over the captures (and pawn moves when `checkZeroing`)
// and the table value of the quiet remainder.
WdlScore capture_resolve(Position& pos, bool checkZeroing, ProbeStatus& status);

// Distance of a zeroing move that reaches a position of score `wdl`.
int zeroing_dtz(WdlScore wdl);

} // namespace Syzygy
