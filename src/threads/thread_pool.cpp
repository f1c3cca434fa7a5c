#include "threads/thread_pool.h"

#include <exception>

#include "core/option_registry.h"
#include "search/search_values.h"
#include "threads/transposition_table.h"

ThreadPool Threads;
SearchLimits Limits;

uint64_t total_nodes_searched() { return Threads.total_nodes(); }

bool ThreadPool::create_threads(std::size_t n, std::vector<Thread*>& fresh) {
    if (!HasWorkerThreads && n > 1)
        return false;
    try {
        fresh.reserve(n);
        if (n > 0)
            fresh.push_back(new MainThread(0));
        while (fresh.size() < n)
            fresh.push_back(new Thread(fresh.size()));
        return true;
    } catch (const std::exception&) {
        // Out of memory or threads: what was made goes again.
        destroy_threads(fresh);
        return false;
    }
}

void ThreadPool::destroy_threads(std::vector<Thread*>& list) {
    while (!list.empty()) {
        delete list.back();
        list.pop_back();
    }
}

bool ThreadPool::set_thread_count(std::size_t n) {
    wait_for_search_finished();

    if (n != threads.size()) {
        // The new threads are made before the old ones go, so that a refusal
        // leaves the pool as it was.
        std::vector<Thread*> fresh;
        if (!create_threads(n, fresh))
            return false;
        destroy_threads(threads);
        threads = std::move(fresh);
    }

    if (!threads.empty()) {
        clear_threads();
        TT.set_size(std::size_t(Options["Hash"]));
        init_reductions(int(n));
    }
    return true;
}

void ThreadPool::clear_threads() {
    for (Thread* th : threads)
        th->clear_statistics();
    if (threads.empty())
        return;
    main()->calls_count = 0;
    main()->best_previous_score = InfiniteValue;
    main()->previous_time_reduction = 1.0;
}

void ThreadPool::start_search(Position& pos, StateListPtr& states, const SearchLimits& limits, bool ponder) {
    main()->wait_for_idle();

    main()->stop_on_ponderhit = false;
    stop_flag = false;
    increase_depth = true;
    main()->ponder_flag = ponder;

    Limits = limits;

    const RootMoves rootMoves = root_moves_for(pos, limits.searchmoves);

    if (states)
        setup_states = std::move(states);

    for (Thread* th : threads) {
        th->node_count = 0;
        th->tb_hits = 0;
        th->nmp_min_ply = 0;
        th->best_move_changes = 0;
        th->root_depth = th->completed_depth = 0;
        th->root_moves = rootMoves;
        th->root_pos.set_from_fen(pos.to_fen(), pos.is_chess960(), th->root_state, th);
        // The last setup record carries the repetition history. When it is the
        // FEN root itself, its predecessor (set for an en-passant square) lives
        // in the caller's Position, which a later command may overwrite while
        // this search runs: keep the thread's own copy instead.
        PositionState* const ownPrior = th->root_state.prior;
        th->root_state = setup_states->back();
        if (setup_states->size() == 1)
            th->root_state.prior = ownPrior;
    }

    main()->start_work();
}

void ThreadPool::wait_for_search_finished() const {
    if (!threads.empty())
        main()->wait_for_idle();
}

void ThreadPool::start_others() {
    for (std::size_t i = 1; i < threads.size(); ++i)
        threads[i]->start_work();
}

void ThreadPool::wait_for_others() {
    for (std::size_t i = 1; i < threads.size(); ++i)
        threads[i]->wait_for_idle();
}

uint64_t ThreadPool::total_nodes() const {
    uint64_t sum = 0;
    for (const Thread* th : threads)
        sum += th->node_count.load(std::memory_order_relaxed);
    return sum;
}

uint64_t ThreadPool::total_tb_hits() const {
    uint64_t sum = 0;
    for (const Thread* th : threads)
        sum += th->tb_hits.load(std::memory_order_relaxed);
    return sum;
}
