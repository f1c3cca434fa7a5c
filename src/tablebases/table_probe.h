// Reading a position's value from its table.
#pragma once

#include "tablebases/tb_types.h"

class Position;

namespace Syzygy {

// WDL: the stored score (Loss..Win). DTZ: the stored distance for a position
// whose WDL score is `wdl`, plus one (see read_table). A position with only
// the two kings gives 0 without any table. Sets `status` to Failed when the
// table is missing or unusable and to OpponentSide when the DTZ table holds
// only the other side to move; leaves it unchanged otherwise.
int table_probe(const Position& pos, TableKind kind, WdlScore wdl, ProbeStatus& status);

} // namespace Syzygy
