// A search thread: an operating-system thread that sleeps between searches
// and owns everything a search changes (its root position and moves,
// statistics, counters, evaluation caches). Thread 0 is the MainThread, which
// also controls time, output and the end of each search.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/types.h"
#include "platform/native_thread.h"
#include "position/position.h"
#include "position/thread_context.h"
#include "search/history.h"
#include "search/root_move.h"

// The node counter, the evaluation caches and the contempt come from
// ThreadContext, which the thread's positions reach.
class alignas(64) Thread : public ThreadContext {
public:
    // A pool thread: starts its operating-system thread and returns once it sleeps.
    explicit Thread(std::size_t index);
    // A record without an operating-system thread, owning positions that are
    // evaluated outside any search (tools, tests).
    Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    // Iterative deepening over root_moves until stopped or the depth limit.
    virtual void think();
    // The deepening loop itself, shared by both thread kinds.
    void iterative_deepen();

    // Wakes the thread to run think (or to leave, once exit is requested).
    void start_work();
    // Returns once the thread has finished its work and sleeps again.
    void wait_for_idle();

    // Empties the move-ordering statistics.
    void clear_statistics();

    std::size_t index; // position in the pool, 0 for the main thread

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
    // 8 MiB: on the heap, so a scratch record may live on a stack.
    std::unique_ptr<FollowUpHistory> follow_up_history = std::make_unique<FollowUpHistory>();

private:
    static void worker_entry(void* self);
    void worker_loop();

    std::mutex mutex;
    std::condition_variable condition;
    bool exit_requested = false;
    bool searching = true;
    std::unique_ptr<NativeThread> native;
};

class MainThread : public Thread {
public:
    using Thread::Thread;

    void think() override;
    // The periodic clock and limit check, at every node of this thread.
    void check_time();

    double previous_time_reduction = 1.0;
    Value best_previous_score = InfiniteValue;
    Value iter_values[4] = {};
    int calls_count = 0;
    std::atomic<bool> stop_on_ponderhit{false};
    std::atomic<bool> ponder_flag{false};
};

// The search thread that owns a position being searched.
inline Thread* search_thread(const Position& pos) { return static_cast<Thread*>(pos.owner_thread()); }

// Threads run deep recursions: every ply keeps a state record and a move
// array on the stack.
constexpr std::size_t ThreadStackBytes = 8 * 1024 * 1024;
