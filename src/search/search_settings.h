// What a search reads of the engine's settings. The option handlers fill
// them (uci/options.cpp); every search takes a copy when it starts.
#pragma once

#include "nnue/nnue.h"
#include "search/time_manager.h"
#include "tablebases/root_ranking.h"

// Which side contempt applies to in analysis (infinite searches or
// UCI_AnalyseMode): none, only the named side, or whoever is to move.
enum class AnalysisContempt { Off, White, Black, Both };

struct SearchSettings {
    int contempt = 24; // centipawns the engine values its own side above a draw
    AnalysisContempt analysis_contempt = AnalysisContempt::Both;
    bool analyse_mode = false;
    int multi_pv = 1;
    int skill_level = 20;
    bool limit_strength = false;
    int elo = 1350;
    TimeSettings time;
    Syzygy::ProbeOptions tablebases;
    Eval::NNUE::NetworkChoice network;
};
