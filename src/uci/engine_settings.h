// Every setting the options carry, typed, with the options' defaults. The
// option handlers (uci/options.cpp) keep it up to date; nothing reads an
// option by its name.
#pragma once

#include <cstddef>
#include <string>

#include "search/search_settings.h"

struct EngineSettings {
    SearchSettings search;
    std::size_t threads = 1;
    std::size_t hash_mb = 16;
    bool chess960 = false; // UCI_Chess960: castling moves are written king takes rook
    bool show_wdl = false; // UCI_ShowWDL
    std::string syzygy_path = "<empty>";
};
