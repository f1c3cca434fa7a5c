#include "uci/search_output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "core/move_text.h"
#include "platform/sync_out.h"

std::string format_score(Value v) {
    if (std::abs(v) < MateInMaxPlyValue)
        return "cp " + std::to_string(v * 100 / PawnValueEg);
    // Plies to mate become moves: MateValue - 3 gives (3 + 1) / 2 = 2, and -MateValue + 4 gives -4
    // / 2 = -2.
    return "mate " + std::to_string(v > 0 ? (MateValue - v + 1) / 2 : (-MateValue - v) / 2);
}

// A logistic curve: a is the x at which the result is 500 and b its spread, both cubic in the game
// ply, which stops counting at 240. Adding 0.5 rounds to the nearest whole number.
int win_rate_permille(Value v, int gamePly) {
    const double m = std::min(gamePly, 240) / 64.0;
    const double a = ((-8.24404295 * m + 64.23892342) * m - 95.73056462) * m + 153.86478679;
    const double b = ((-3.37154371 * m + 28.44489198) * m - 56.67657741) * m + 72.05858751;
    const double x = std::clamp(double(v * 100) / 208.0, -1000.0, 1000.0);
    return int(1000 / (1 + std::exp((a - x) / b)) + 0.5);
}

std::string format_wdl(Value v, int gamePly) {
    const int w = win_rate_permille(v, gamePly);
    // The loss rate is the win rate of the negated score, and the draw takes the rest: a score of
    // 0 at ply 0 gives 106 788 106.
    const int l = win_rate_permille(-v, gamePly);
    std::ostringstream os;
    os << " wdl " << w << " " << 1000 - w - l << " " << l;
    return os.str();
}

std::string format_pv(const IterationReport& report, bool showWdl) {
    std::ostringstream os;
    for (const PvLine& line : report.lines) {
        if (os.tellp() > 0)
            os << "\n";
        os << "info depth " << line.depth << " seldepth " << line.sel_depth << " multipv " << line.multipv << " score "
           << format_score(line.score);
        if (showWdl)
            os << format_wdl(line.score, report.game_ply);
        os << (line.bound == ScoreBound::Lower ? " lowerbound" : line.bound == ScoreBound::Upper ? " upperbound" : "");
        os << " nodes " << report.nodes << " nps " << report.nodes * 1000 / uint64_t(report.time);
        if (report.hashfull)
            os << " hashfull " << *report.hashfull;
        os << " tbhits " << report.tb_hits << " time " << report.time << " pv";
        for (Move m : line.pv)
            os << " " << format_move(m, report.chess960);
    }
    return os.str();
}

std::string format_bestmove(Move best, Move ponder, bool chess960) {
    std::string text = "bestmove " + format_move(best, chess960);
    if (ponder != NoMove)
        text += " ponder " + format_move(ponder, chess960);
    return text;
}

std::vector<std::string> format_network_status(const Eval::NNUE::NetworkStatus& status) {
    if (!status.enabled)
        return {"info string classical evaluation enabled"};
    if (status.loaded)
        return {"info string NNUE evaluation using " + status.file + " enabled"};

    const std::string prefix = "info string ERROR: ";
    return {prefix
                + "If the UCI option \"Use NNUE\" is set to true, network evaluation parameters compatible with the "
                  "engine must be available.",
            prefix + "The option is set to true, but the network file " + status.file + " was not loaded successfully.",
            prefix
                + "The UCI option EvalFile might need to specify the full path, including the directory name, to the "
                  "network file.",
            prefix + "The default net can be downloaded from: the Quillon source repository, folder nets/, file "
                + Eval::NNUE::DefaultNetworkName,
            prefix + "The engine will be terminated now."};
}

void print_network_status(const Eval::NNUE::NetworkStatus& status) {
    for (const std::string& line : format_network_status(status))
        std::cout << SyncOut::Begin << line << SyncOut::End;
}

void ProtocolReport::on_network_status(const Eval::NNUE::NetworkStatus& status) { print_network_status(status); }

void ProtocolReport::on_iteration(const IterationReport& report) {
    std::cout << SyncOut::Begin << format_pv(report, settings.show_wdl) << SyncOut::End;
}

void ProtocolReport::on_current_move(Depth depth, Move move, int number, bool chess960) {
    std::cout << SyncOut::Begin << "info depth " << depth << " currmove " << format_move(move, chess960)
              << " currmovenumber " << number << SyncOut::End;
}

void ProtocolReport::on_no_legal_move(Value score) {
    std::cout << SyncOut::Begin << "info depth 0 score " << format_score(score) << SyncOut::End;
}

void ProtocolReport::on_best_move(Move best, Move ponder, bool chess960) {
    std::cout << SyncOut::Begin << format_bestmove(best, ponder, chess960) << SyncOut::End;
}

void ProtocolReport::on_perft_move(Move move, uint64_t count, bool chess960) {
    std::cout << SyncOut::Begin << format_move(move, chess960) << ": " << count << SyncOut::End;
}

// A stopped perft has no total: it says so, which also tells the controller
// that it ended.
void ProtocolReport::on_perft_end(std::optional<uint64_t> total) {
    if (total)
        std::cout << SyncOut::Begin << "\nNodes searched: " << *total << "\n" << SyncOut::End;
    else
        std::cout << SyncOut::Begin << "info string Perft stopped" << SyncOut::End;
}
