// Reading one value of a parsed table for a placement of its pieces.
#pragma once

#include "tablebases/table.h"

namespace Syzygy {

// A position as its table sees it: when the position holds the table's
// material with the colours reversed (or is symmetric with black to move),
// colours are swapped and squares mirrored vertically before building this.
struct TableView {
    Piece piece[MaxTablePieces] = {};
    Square square[MaxTablePieces] = {};
    int count = 0; // pieces listed in increasing square order
    Color side_to_move = White;
};

// WDL: the stored value - 2. DTZ: the distance for a position whose WDL score
// is `wdl` (Win, Loss, CursedWin or BlessedLoss), in plies or moves as the
// table's flags say, plus one. Sets `status` to OpponentSide when the DTZ table
// holds only the other side to move and to Failed when the data is unusable;
// leaves it unchanged otherwise.
int read_table(const Table& table, const TableView& view, WdlScore wdl, ProbeStatus& status);

} // namespace Syzygy
