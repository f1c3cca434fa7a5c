// Endgame tablebases: everything the rest of the engine uses.
#pragma once

#include "tablebases/display.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"
#include "tablebases/root_ranking.h"
#include "tablebases/search_probe.h"
#include "tablebases/tb_types.h"

class UciOption;

namespace Syzygy {

// Handler of the SyzygyPath option: re-initialises the tables from its value.
void on_syzygy_path(const UciOption& option);

} // namespace Syzygy
