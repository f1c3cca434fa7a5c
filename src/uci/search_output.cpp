#include "uci/search_output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "core/move_text.h"
#include "core/option_registry.h"
#include "platform/sync_out.h"
#include "position/position.h"
#include "search/time_manager.h"
#include "tablebases/root_ranking.h"
#include "threads/thread_pool.h"
#include "threads/transposition_table.h"

std::string format_score(Value v) {
    if (std::abs(v) < MateInMaxPlyValue)
        return "cp " + std::to_string(v * 100 / PawnValueEg);
    return "mate " + std::to_string(v > 0 ? (MateValue - v + 1) / 2 : (-MateValue - v) / 2);
}

int win_rate_permille(Value v, int gamePly) {
    const double m = std::min(gamePly, 240) / 64.0;
    const double a = ((-8.24404295 * m + 64.23892342) * m - 95.73056462) * m + 153.86478679;
    const double b = ((-3.37154371 * m + 28.44489198) * m - 56.67657741) * m + 72.05858751;
    const double x = std::clamp(double(v * 100) / 208.0, -1000.0, 1000.0);
    return int(1000 / (1 + std::exp((a - x) / b)) + 0.5);
}

std::string format_wdl(Value v, int gamePly) {
    const int w = win_rate_permille(v, gamePly);
    const int l = win_rate_permille(-v, gamePly);
    std::ostringstream os;
    os << " wdl " << w << " " << 1000 - w - l << " " << l;
    return os.str();
}

std::string format_pv(const Position& pos, Depth depth, Value alpha, Value beta) {
    const Thread* thread = search_thread(pos);
    const RootMoves& rootMoves = thread->root_moves;
    const int64_t elapsed = Time.elapsed(total_nodes_searched) + 1;
    const std::size_t multiPV = std::min(std::size_t(Options["MultiPV"]), rootMoves.size());
    const uint64_t nodes = Threads.total_nodes();
    const uint64_t tbHits = Threads.total_tb_hits() + (Syzygy::RootInTablebase ? rootMoves.size() : 0);
    const bool showWdl = Options["UCI_ShowWDL"];

    std::ostringstream os;
    for (std::size_t i = 0; i < multiPV; ++i) {
        const RootMove& rm = rootMoves[i];
        const bool updated = rm.score != -InfiniteValue;
        if (depth == 1 && !updated && i > 0)
            continue;

        const Depth d = updated ? depth : std::max(1, depth - 1);
        Value v = updated ? rm.score : rm.prev_score;
        if (v == -InfiniteValue)
            v = DrawValue;

        const bool tb = Syzygy::RootInTablebase && std::abs(v) < MateInMaxPlyValue;
        if (tb)
            v = rm.tablebase_score;

        if (os.tellp() > 0)
            os << "\n";
        os << "info depth " << d << " seldepth " << rm.sel_depth << " multipv " << i + 1 << " score "
           << format_score(v);
        if (showWdl)
            os << format_wdl(v, pos.game_ply());
        if (!tb && i == thread->pv_index)
            os << (v >= beta ? " lowerbound" : v <= alpha ? " upperbound" : "");
        os << " nodes " << nodes << " nps " << nodes * 1000 / uint64_t(elapsed);
        if (elapsed > 1000)
            os << " hashfull " << TT.fill_permille();
        os << " tbhits " << tbHits << " time " << elapsed << " pv";
        for (Move m : rm.pv)
            os << " " << format_move(m, pos.is_chess960());
    }
    return os.str();
}

std::string format_bestmove(Move best, Move ponder, bool chess960) {
    std::string text = "bestmove " + format_move(best, chess960);
    if (ponder != NoMove)
        text += " ponder " + format_move(ponder, chess960);
    return text;
}

void print_current_move(Depth depth, Move move, int number, bool chess960) {
    std::cout << SyncOut::Begin << "info depth " << depth << " currmove " << format_move(move, chess960)
              << " currmovenumber " << number << SyncOut::End;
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

std::string format_perft_move(Move move, uint64_t count, bool chess960) {
    return format_move(move, chess960) + ": " + std::to_string(count);
}
