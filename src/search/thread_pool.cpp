#include "search/thread_pool.h"

#include <exception>

#include "platform/numa.h"
#include "search/root_move.h"
#include "search/search_values.h"

uint64_t SharedSearchState::total_nodes() const {
    uint64_t sum = 0;
    for (const Thread* th : threads)
        sum += th->node_count.load(std::memory_order_relaxed);
    return sum;
}

uint64_t SharedSearchState::total_tb_hits() const {
    uint64_t sum = 0;
    for (const Thread* th : threads)
        sum += th->tb_hits.load(std::memory_order_relaxed);
    return sum;
}

ThreadPool::ThreadPool(TranspositionTable& tt, SearchReport& report) : shared(tt, report) {}

ThreadPool::~ThreadPool() { set_thread_count(0); }

bool ThreadPool::create_threads(std::size_t n, std::vector<Thread*>& fresh) {
    if (!HasWorkerThreads && n > 1)
        return false;
    // Many threads on a machine with several nodes: each keeps to one node.
    const bool bindToNode = n > ProcessorGroups::BindingThreshold;
    try {
        fresh.reserve(n);
        if (n > 0)
            fresh.push_back(new MainThread(shared, 0, bindToNode));
        while (fresh.size() < n)
            fresh.push_back(new Thread(shared, fresh.size(), bindToNode));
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

    if (n != shared.threads.size()) {
        // The new threads are made before the old ones go, so that a refusal
        // leaves the pool as it was.
        std::vector<Thread*> fresh;
        if (!create_threads(n, fresh))
            return false;
        destroy_threads(shared.threads);
        shared.threads = std::move(fresh);
    }

    if (!shared.threads.empty()) {
        clear_threads();
        init_reductions(int(n));
    }
    return true;
}

void ThreadPool::clear_threads() {
    for (Thread* th : shared.threads)
        th->clear_statistics();
    if (shared.threads.empty())
        return;
    main()->calls_count = 0;
    main()->best_previous_score = InfiniteValue;
    main()->previous_time_reduction = 1.0;
}

void ThreadPool::start_search(Position& pos, StateListPtr& states, const SearchLimits& limits,
                              const SearchSettings& settings, bool ponder) {
    main()->wait_for_idle();

    shared.stop_on_ponderhit = false;
    shared.stop = false;
    shared.increase_depth = true;
    shared.ponder = ponder;

    shared.limits = limits;
    shared.settings = settings;

    const RootMoves rootMoves = root_moves_for(pos, limits.searchmoves, settings.tablebases, shared.tablebases);

    if (states)
        setup_states = std::move(states);

    for (Thread* th : shared.threads) {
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
    if (!shared.threads.empty())
        main()->wait_for_idle();
}
