#include "search/main_thread.h"

#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "core/option_registry.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"
#include "nnue/nnue.h"
#include "platform/process_exit.h"
#include "platform/sync_out.h"
#include "search/iterative_deepening.h"
#include "search/time_manager.h"
#include "threads/thread_pool.h"
#include "threads/transposition_table.h"
#include "uci/search_output.h"

Thread* pick_best_thread() {
    Thread* best = Threads[0];
    std::map<Move, int64_t> votes;

    Value minScore = NoValue;
    for (Thread* th : Threads)
        minScore = std::min(minScore, th->root_moves[0].score);

    for (Thread* th : Threads) {
        const Value score = th->root_moves[0].score;
        votes[th->root_moves[0].pv[0]] += int64_t(score - minScore + 14) * th->completed_depth;

        const Value bestScore = best->root_moves[0].score;
        if (std::abs(bestScore) >= TbWinInMaxPlyValue) {
            // A proven result: prefer the better one (the faster mate).
            if (score > bestScore)
                best = th;
        } else if (score >= TbWinInMaxPlyValue
                   || (score > -TbWinInMaxPlyValue
                       && votes[th->root_moves[0].pv[0]] > votes[best->root_moves[0].pv[0]]))
            best = th;
    }
    return best;
}

bool ponder_from_hash(RootMove& rm, Position& pos) {
    if (rm.pv[0] == NoMove)
        return false;

    PositionState st;
    pos.make_move(rm.pv[0], st);
    bool found;
    const HashEntry* tte = TT.lookup(pos.hash_key(), found);
    if (found) {
        const Move reply = tte->move();
        if (MoveList<Legal>(pos).contains(reply))
            rm.pv.push_back(reply);
    }
    pos.unmake_move(rm.pv[0]);
    return rm.pv.size() > 1;
}

void MainThread::check_time() {
    const TimeCheckContext context{calls_count, Threads.stop_flag, ponder_flag, stop_on_ponderhit,
                                   total_nodes_searched};
    Time.time_check(context);
}

void MainThread::think() {
    if (Limits.has(Limit::Perft)) {
        // Perft 0 counts the root alone.
        const bool chess960 = root_pos.is_chess960();
        const auto print_move = [chess960](Move m, uint64_t count) {
            std::cout << SyncOut::Begin << format_perft_move(m, count, chess960) << SyncOut::End;
        };
        const std::optional<uint64_t> nodes =
            Limits.perft > 0 ? perft(root_pos, Limits.perft, print_move, Threads.stop_flag) : 1;
        if (nodes)
            std::cout << SyncOut::Begin << "\nNodes searched: " << *nodes << "\n" << SyncOut::End;
        else
            std::cout << SyncOut::Begin << "info string Perft stopped" << SyncOut::End;
        return;
    }

    const Color us = root_pos.side_to_move();
    Time.set_limits(Limits, us, root_pos.game_ply());
    TT.begin_new_search();
    const Eval::NNUE::NetworkStatus network =
        Eval::NNUE::network_status({bool(Options["Use NNUE"]), Options["EvalFile"].text()});
    print_network_status(network);
    // The lines are flushed (and copied to the debug log) already. This runs
    // on the search thread while the command loop may still be busy, so the
    // process ends at once rather than running global destructors under it.
    if (network.fatal())
        exit_at_once(1);

    if (root_moves.empty()) {
        root_moves.emplace_back(NoMove);
        std::cout << SyncOut::Begin << "info depth 0 score "
                  << format_score(root_pos.checkers() ? -MateValue : DrawValue) << SyncOut::End;
    } else {
        Threads.start_others();
        iterative_deepening(*this);
    }

    // An infinite or ponder search reports only when the controller ends it,
    // even if its own limits were reached first.
    while (!Threads.stop_flag && (ponder_flag || Limits.infinite))
        std::this_thread::yield();

    Threads.stop_flag = true;
    Threads.wait_for_others();

    Time.account_nodes(Limits, us, Threads.total_nodes());

    Thread* best = this;
    if (int(Options["MultiPV"]) == 1 && !Limits.has(Limit::Depth) && int(Options["Skill Level"]) >= 20
        && !Options["UCI_LimitStrength"] && is_real_move(root_moves[0].pv[0]))
        best = pick_best_thread();

    best_previous_score = best->root_moves[0].score;

    if (best != this)
        std::cout << SyncOut::Begin << format_pv(best->root_pos, best->completed_depth, -InfiniteValue, InfiniteValue)
                  << SyncOut::End;

    RootMove& rm = best->root_moves[0];
    const Move ponder = rm.pv.size() > 1 || ponder_from_hash(rm, root_pos) ? rm.pv[1] : NoMove;
    std::cout << SyncOut::Begin << format_bestmove(rm.pv[0], ponder, root_pos.is_chess960()) << SyncOut::End;
}
