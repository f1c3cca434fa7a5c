#include "search/main_thread.h"

#include <iostream>
#include <map>
#include <thread>

#include "core/option_registry.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"
#include "nnue/nnue.h"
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

namespace {

// A search on the command loop's thread lets the controller's commands in
// from its periodic check (and, in think, while it waits for stop or
// ponderhit).
void take_commands_now() { Threads.take_commands(false); }

constexpr void (*CommandTaker)() = HasWorkerThreads ? nullptr : take_commands_now;

} // namespace

void MainThread::check_time() {
    TimeCheckContext context{calls_count, Threads.stop_flag, ponder_flag, stop_on_ponderhit, total_nodes_searched};
    context.take_commands = CommandTaker;
    Time.time_check(context);
}

void MainThread::think() {
    if (Limits.has(Limit::Perft)) {
        // Perft 0 counts the root alone.
        const uint64_t nodes = Limits.perft > 0 ? perft(root_pos, Limits.perft) : 1;
        std::cout << SyncOut::Begin << "\nNodes searched: " << nodes << "\n" << SyncOut::End;
        return;
    }

    const Color us = root_pos.side_to_move();
    Time.set_limits(Limits, us, root_pos.game_ply());
    TT.begin_new_search();
    Eval::NNUE::verify_network();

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
    while (!Threads.stop_flag && (ponder_flag || Limits.infinite)) {
        if constexpr (HasWorkerThreads)
            std::this_thread::yield();
        else
            Threads.take_commands(true);
    }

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
