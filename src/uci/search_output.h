// The text of everything a search reports over the protocol, and the report
// that writes it (search/search_report.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/types.h"
#include "nnue/nnue.h"
#include "search/search_report.h"
#include "uci/engine_settings.h"

// "cp <centipawns>" or "mate <moves>" (negative when mated, 0 when mated now).
std::string format_score(Value v);

// One info line per line of the report, joined by line breaks (no final
// one), with win-draw-loss estimates when showWdl.
std::string format_pv(const IterationReport& report, bool showWdl);

// " wdl <win> <draw> <loss>" in per mille, from the side to move's view.
std::string format_wdl(Value v, int gamePly);

// Expected score per mille of v at a game ply, from a fitted logistic model.
int win_rate_permille(Value v, int gamePly);

// "bestmove <move>", followed by " ponder <move>" unless ponder is NoMove.
std::string format_bestmove(Move best, Move ponder, bool chess960);

// The "info string" lines that say which evaluation a search or `eval` uses;
// five ERROR lines when the network asked for is not the loaded one.
std::vector<std::string> format_network_status(const Eval::NNUE::NetworkStatus& status);
// Writes them, each under the output lock.
void print_network_status(const Eval::NNUE::NetworkStatus& status);

// Writes every report of a search on standard output under the output lock.
class ProtocolReport final : public SearchReport {
public:
    explicit ProtocolReport(const EngineSettings& engineSettings) : settings(engineSettings) {}

    void on_network_status(const Eval::NNUE::NetworkStatus& status) override;
    void on_iteration(const IterationReport& report) override;
    void on_current_move(Depth depth, Move move, int number, bool chess960) override;
    void on_no_legal_move(Value score) override;
    void on_best_move(Move best, Move ponder, bool chess960) override;
    void on_perft_move(Move move, uint64_t count, bool chess960) override;
    void on_perft_end(std::optional<uint64_t> total) override;

private:
    const EngineSettings& settings;
};
