// Endgame tablebases: everything the rest of the engine uses.
#pragma once

#include "tablebases/display.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"
#include "tablebases/root_ranking.h"
#include "tablebases/search_probe.h"
#include "tablebases/tb_types.h"
