#include "search/main_thread.h"

#include <map>
#include <optional>
#include <thread>

#include "movegen/movegen.h"
#include "movegen/perft.h"
#include "nnue/nnue.h"
#include "platform/process_exit.h"
#include "search/iterative_deepening.h"
#include "search/pv_report.h"
#include "threads/transposition_table.h"

MainThread::MainThread(SharedSearchState& state, std::size_t idx, bool bindToNode) : Thread(state, idx, bindToNode) {
    mainThread = this;
}

Thread* pick_best_thread(std::span<Thread* const> threads) {
    Thread* best = threads[0];
    std::map<Move, int64_t> votes;

    Value minScore = NoValue;
    for (Thread* th : threads)
        minScore = std::min(minScore, th->root_moves[0].score);

    for (Thread* th : threads) {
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

bool ponder_from_hash(RootMove& rm, Position& pos, const TranspositionTable& tt) {
    if (rm.pv[0] == NoMove)
        return false;

    PositionState st;
    pos.make_move(rm.pv[0], st);
    bool found;
    const HashEntry* tte = tt.lookup(pos.hash_key(), found);
    if (found) {
        const Move reply = tte->move();
        if (MoveList<Legal>(pos).contains(reply))
            rm.pv.push_back(reply);
    }
    pos.unmake_move(rm.pv[0]);
    return rm.pv.size() > 1;
}

// A search on the command loop's thread lets the controller's commands in
// from its periodic check (and, in think, while it waits for stop or
// ponderhit).
void MainThread::check_time() {
    TimeCheckContext context{calls_count, shared.stop, shared.ponder, shared.stop_on_ponderhit, shared};
    if constexpr (!HasWorkerThreads)
        if (shared.command_reader)
            context.take_commands = &shared.command_reader;
    shared.time.time_check(context);
}

void MainThread::start_others() {
    for (std::size_t i = 1; i < shared.threads.size(); ++i)
        shared.threads[i]->start_work();
}

void MainThread::wait_for_others() {
    for (std::size_t i = 1; i < shared.threads.size(); ++i)
        shared.threads[i]->wait_for_idle();
}

void MainThread::think() {
    SearchLimits& limits = shared.limits;
    SearchReport& report = shared.report;

    if (limits.has(Limit::Perft)) {
        // Perft 0 counts the root alone.
        const bool chess960 = root_pos.is_chess960();
        const auto report_move = [&](Move m, uint64_t count) { report.on_perft_move(m, count, chess960); };
        report.on_perft_end(limits.perft > 0 ? perft(root_pos, limits.perft, report_move, shared.stop)
                                             : std::optional<uint64_t>(1));
        return;
    }

    const Color us = root_pos.side_to_move();
    shared.time.set_limits(limits, shared.settings.time, us, root_pos.game_ply());
    shared.tt.begin_new_search();
    const Eval::NNUE::NetworkStatus network = Eval::NNUE::network_status(shared.settings.network);
    report.on_network_status(network);
    // The report is written (and copied to the debug log) already. This runs
    // on the search thread while the command loop may still be busy, so the
    // process ends at once rather than running global destructors under it.
    if (network.fatal())
        exit_at_once(1);

    if (root_moves.empty()) {
        root_moves.emplace_back(NoMove);
        report.on_no_legal_move(root_pos.checkers() ? -MateValue : DrawValue);
    } else {
        start_others();
        iterative_deepening(*this);
    }

    // An infinite or ponder search reports only when the controller ends it,
    // even if its own limits were reached first.
    while (!shared.stop && (shared.ponder || limits.infinite)) {
        if constexpr (HasWorkerThreads)
            std::this_thread::yield();
        else
            shared.take_commands(true);
    }

    shared.stop = true;
    wait_for_others();

    shared.time.account_nodes(limits, us, shared.total_nodes());

    const SearchSettings& settings = shared.settings;
    Thread* best = this;
    if (settings.multi_pv == 1 && !limits.has(Limit::Depth) && settings.skill_level >= 20 && !settings.limit_strength
        && is_real_move(root_moves[0].pv[0]))
        best = pick_best_thread(shared.threads);

    best_previous_score = best->root_moves[0].score;

    if (best != this)
        report.on_iteration(iteration_report(*best, best->completed_depth, -InfiniteValue, InfiniteValue));

    RootMove& rm = best->root_moves[0];
    const Move ponder = rm.pv.size() > 1 || ponder_from_hash(rm, root_pos, shared.tt) ? rm.pv[1] : NoMove;
    report.on_best_move(rm.pv[0], ponder, root_pos.is_chess960());
}
