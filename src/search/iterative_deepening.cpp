#include "search/iterative_deepening.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "search/main_thread.h"
#include "search/node_search.h"
#include "search/pv_report.h"
#include "search/search_frame.h"
#include "search/skill.h"

namespace {

// Below this the root prints only finished lines; searches past it report
// fail highs and lows as they happen.
constexpr int64_t ProgressDelayMs = 3000;
// Half the width of the first window: a previous score of 50 is searched between 33 and 67.
constexpr int AspirationDelta = 17;

// Contempt in internal units from the side to move's point of view, with the
// analysis setting applied to infinite and analysis searches.
int base_contempt(const SearchSettings& settings, bool infinite, Color us) {
    int ct = settings.contempt * PawnValueEg / 100;
    if (infinite || settings.analyse_mode) {
        const AnalysisContempt analysis = settings.analysis_contempt;
        if (analysis == AnalysisContempt::Off)
            ct = 0;
        else if ((analysis == AnalysisContempt::White && us == Black)
                 || (analysis == AnalysisContempt::Black && us == White))
            ct = -ct;
    }
    return ct;
}

Score contempt_score(int ct, Color us) {
    const Score s = pack_score(ct, ct / 2);
    return us == White ? s : -s;
}

void report_lines(const Thread& thread, Depth depth, Value alpha, Value beta) {
    thread.shared.report.on_iteration(iteration_report(thread, depth, alpha, beta));
}

} // namespace

void iterative_deepening(Thread& thread) {
    MainThread* mainThread = thread.as_main();
    SharedSearchState& shared = thread.shared;
    const SearchLimits& limits = shared.limits;
    const SearchSettings& settings = shared.settings;
    const Color us = thread.root_pos.side_to_move();

    SearchFrame stack[FrameCount];
    SearchFrame* ss = stack + FramesBeforeRoot;
    Move pv[MaxPly + 1];
    std::memset(stack, 0, (FramesBeforeRoot + 3) * sizeof(SearchFrame));
    for (int i = FramesBeforeRoot; i > 0; --i)
        (ss - i)->cont_table = thread.follow_up_history->sentinel();
    ss->pv_line = pv;

    Value bestValue = -InfiniteValue, alpha = -InfiniteValue, beta = InfiniteValue, delta = -InfiniteValue;
    double timeReduction = 1, totBestMoveChanges = 0;
    int iterIdx = 0, searchAgainCounter = 0;
    Move lastBestMove = NoMove;
    Depth lastBestMoveDepth = 0;

    if (mainThread)
        std::fill(std::begin(mainThread->iter_values), std::end(mainThread->iter_values),
                  mainThread->best_previous_score == InfiniteValue ? DrawValue : mainThread->best_previous_score);

    // The ply history of the last search is two plies closer to the root now.
    std::memmove(&thread.ply_history.entry[0], &thread.ply_history.entry[2], 2 * sizeof thread.ply_history.entry[0]);
    std::memset(&thread.ply_history.entry[2], 0, 2 * sizeof thread.ply_history.entry[0]);

    std::size_t multiPV = std::size_t(settings.multi_pv);

    Handicap handicap;
    {
        const double floatLevel = handicap_float_level(settings.limit_strength, settings.elo, settings.skill_level);
        XorShift64Star rng{uint64_t(now_ms())};
        handicap.level = handicap_int_level(floatLevel, rng.next());
    }
    // A weaker move can only be picked from several searched lines.
    if (handicap.enabled())
        multiPV = std::max(multiPV, std::size_t(4));
    multiPV = std::min(multiPV, thread.root_moves.size());

    thread.hash_hit_average = 4096 * 1024 / 2;

    const int ct = base_contempt(settings, limits.infinite, us);
    thread.contempt = contempt_score(ct, us);

    while (++thread.root_depth < MaxPly && !shared.stop
           && !(limits.has(Limit::Depth) && mainThread && thread.root_depth > std::max(limits.depth, 1))) {
        if (mainThread)
            totBestMoveChanges /= 2;

        for (RootMove& rm : thread.root_moves)
            rm.prev_score = rm.score;

        std::size_t pvFirst = 0;
        thread.pv_last = 0;
        if (!shared.increase_depth)
            ++searchAgainCounter;

        for (thread.pv_index = 0; thread.pv_index < multiPV && !shared.stop; ++thread.pv_index) {
            // Root moves are grouped by tablebase rank; each group is searched on its own.
            if (thread.pv_index == thread.pv_last) {
                pvFirst = thread.pv_last;
                for (++thread.pv_last; thread.pv_last < thread.root_moves.size(); ++thread.pv_last)
                    if (thread.root_moves[thread.pv_last].tablebase_rank != thread.root_moves[pvFirst].tablebase_rank)
                        break;
            }

            thread.sel_depth = 0;

            if (thread.root_depth >= 4) {
                const Value prev = thread.root_moves[thread.pv_index].prev_score;
                delta = Value(AspirationDelta);
                alpha = std::max(prev - AspirationDelta, -InfiniteValue);
                beta = std::min(prev + AspirationDelta, InfiniteValue);

                // Contempt grows with the advantage: a side that is ahead avoids draws more.
                const int dct = ct + (113 - ct / 2) * prev / (std::abs(prev) + 147);
                thread.contempt = contempt_score(dct, us);
            }

            thread.failed_high_count = 0;
            for (;;) {
                const Depth adjustedDepth =
                    std::max(1, thread.root_depth - thread.failed_high_count - searchAgainCounter);
                bestValue = search_node<PV>(thread.root_pos, ss, alpha, beta, adjustedDepth, false);

                std::stable_sort(thread.root_moves.begin() + thread.pv_index,
                                 thread.root_moves.begin() + thread.pv_last);

                if (shared.stop)
                    break;

                if (mainThread && multiPV == 1 && (bestValue <= alpha || bestValue >= beta)
                    && shared.elapsed() > ProgressDelayMs)
                    report_lines(thread, thread.root_depth, alpha, beta);

                if (bestValue <= alpha) {
                    beta = (alpha + beta) / 2;
                    alpha = std::max(bestValue - delta, -InfiniteValue);
                    thread.failed_high_count = 0;
                    if (mainThread)
                        shared.stop_on_ponderhit = false;
                } else if (bestValue >= beta) {
                    beta = std::min(bestValue + delta, InfiniteValue);
                    ++thread.failed_high_count;
                } else
                    break;

                delta += delta / 4 + 5;
            }

            std::stable_sort(thread.root_moves.begin() + pvFirst, thread.root_moves.begin() + thread.pv_index + 1);

            if (mainThread && (shared.stop || thread.pv_index + 1 == multiPV || shared.elapsed() > ProgressDelayMs))
                report_lines(thread, thread.root_depth, alpha, beta);
        }

        if (!shared.stop)
            thread.completed_depth = thread.root_depth;

        if (thread.root_moves[0].pv[0] != lastBestMove) {
            lastBestMove = thread.root_moves[0].pv[0];
            lastBestMoveDepth = thread.root_depth;
        }

        // A mate limit is met by the best line, whichever line was searched
        // last; one of 0 or less asks for no mate and stops here as well.
        if (limits.has(Limit::Mate)) {
            const Value best = thread.root_moves[0].score;
            if (limits.mate <= 0 || (best >= MateInMaxPlyValue && MateValue - best <= 2 * limits.mate))
                shared.stop = true;
        }

        if (!mainThread)
            continue;

        if (handicap.enabled() && handicap.time_to_pick(thread.root_depth))
            handicap_pick(handicap, thread.root_moves, multiPV);

        // Is there time for another iteration?
        if (limits.use_time_management() && !shared.stop && !shared.stop_on_ponderhit) {
            const double fallingEval = std::clamp((318 + 6 * (mainThread->best_previous_score - bestValue)
                                                   + 6 * (mainThread->iter_values[iterIdx] - bestValue))
                                                      / 825.0,
                                                  0.5, 1.5);

            // A best move that has held for many iterations needs less time.
            timeReduction = lastBestMoveDepth + 9 < thread.completed_depth ? 1.92 : 0.95;
            const double reduction = (1.47 + mainThread->previous_time_reduction) / (2.32 * timeReduction);

            for (Thread* th : shared.threads) {
                totBestMoveChanges += double(th->best_move_changes);
                th->best_move_changes = 0;
            }
            const double bestMoveInstability = 1 + 2 * totBestMoveChanges / double(shared.threads.size());

            double totalTime = double(shared.time.optimum_time) * fallingEval * reduction * bestMoveInstability;
            if (thread.root_moves.size() == 1)
                totalTime = std::min(500.0, totalTime);

            const double elapsed = double(shared.elapsed());
            if (elapsed > totalTime) {
                // While pondering the decision waits for the ponderhit.
                if (shared.ponder)
                    shared.stop_on_ponderhit = true;
                else
                    shared.stop = true;
            } else if (shared.increase_depth && !shared.ponder && elapsed > totalTime * 0.58)
                shared.increase_depth = false;
            else
                shared.increase_depth = true;
        }

        mainThread->iter_values[iterIdx] = bestValue;
        iterIdx = (iterIdx + 1) & 3;
    }

    if (!mainThread)
        return;

    mainThread->previous_time_reduction = timeReduction;

    if (handicap.enabled()) {
        const Move chosen = handicap.chosen ? handicap.chosen : handicap_pick(handicap, thread.root_moves, multiPV);
        std::swap(thread.root_moves[0], *std::find(thread.root_moves.begin(), thread.root_moves.end(), chosen));
    }
}
