// A search thread: a pool thread (threads/worker_thread.h) that owns
// everything a search changes: its root position and moves, statistics and
// counters, and (through ThreadContext, which its positions reach) the node
// counter, evaluation caches and contempt. What the threads of a search
// share it reaches through `shared`. Thread 0 is the MainThread
// (search/main_thread.h), which also controls time, output and the end of
// each search.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/types.h"
#include "core/zeroed_storage.h"
#include "eval/thread_context.h"
#include "position/position.h"
#include "search/history.h"
#include "search/root_move.h"
#include "search/shared_state.h"
#include "threads/worker_thread.h"

class MainThread;

class alignas(64) Thread : public WorkerThread, public ThreadContext {
public:
    // A pool thread: starts its operating-system thread and returns once it
    // sleeps (bound to its node with bindToNode, see WorkerThread).
    Thread(SharedSearchState& shared, std::size_t index, bool bindToNode);
    // A record without an operating-system thread, owning positions that are
    // searched or evaluated outside the pool (tools, tests).
    explicit Thread(SharedSearchState& shared);

    // Iterative deepening over root_moves until stopped or the depth limit.
    void think() override;

    // Empties the move-ordering statistics.
    void clear_statistics();

    // The main thread of the pool is this one; else null.
    MainThread* as_main() const { return mainThread; }

    SharedSearchState& shared;

    std::vector<RootMove> root_moves;
    std::atomic<uint64_t> tb_hits{0};
    std::atomic<uint64_t> best_move_changes{0};
    int sel_depth = 0;
    int nmp_min_ply = 0;
    Color nmp_color = White;
    uint64_t hash_hit_average = 0;
    std::size_t pv_index = 0;
    std::size_t pv_last = 0;
    int root_depth = 0;
    int completed_depth = 0;
    int failed_high_count = 0;
    Position root_pos;
    PositionState root_state;

    CounterMoveTable counter_moves;
    FromToHistory from_to_history;
    PlyHistory ply_history;
    CaptureHistory capture_history;
    // 8 MiB: outside the record, so a scratch record may live on a stack.
    LargePageStorage<FollowUpHistory> follow_up_history = make_zeroed_in_large_pages<FollowUpHistory>();

protected:
    MainThread* mainThread = nullptr;
};

// The search thread that owns a position being searched (never null there:
// the reference cast spares the null test of a pointer cast).
inline Thread* search_thread(const Position& pos) { return &static_cast<Thread&>(*pos.owner_thread()); }
