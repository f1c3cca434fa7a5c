// The pool of search threads and the flags that cross between them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "position/state_list.h"
#include "search/limits.h"
#include "search/main_thread.h"

class ThreadPool {
public:
    // Waits for a running search, then replaces all threads by n new ones
    // (thread 0 a MainThread), each idle before this returns; an unchanged
    // count keeps the threads. Then clears the statistics, re-sizes and
    // clears the hash table and rebuilds the reduction table. n = 0 just
    // empties the pool. When the system cannot give n threads (memory,
    // thread limits), the pool stays as it was and the result is false.
    // Whoever keeps a thread pointer (a position's owner) must take
    // main() afresh after a change.
    bool set_thread_count(std::size_t n);

    // Empties every thread's statistics and the main thread's carried-over
    // search state.
    void clear_threads();

    // Waits for the previous search, then hands the position, its state
    // records (taken over when given) and the limits to every thread and
    // wakes the main thread.
    void start_search(Position& pos, StateListPtr& states, const SearchLimits& limits, bool ponder);

    // Returns once no search runs (at once while the pool is empty).
    void wait_for_search_finished() const;

    void start_others();
    void wait_for_others();

    MainThread* main() const { return static_cast<MainThread*>(threads.front()); }
    std::size_t size() const { return threads.size(); }
    Thread* operator[](std::size_t i) const { return threads[i]; }
    auto begin() const { return threads.begin(); }
    auto end() const { return threads.end(); }

    uint64_t total_nodes() const;
    uint64_t total_tb_hits() const;

    // A build without worker threads runs the search on the command loop's
    // thread: the loop registers here what takes the controller's commands
    // meanwhile, and the main thread calls take_commands now and then, with
    // `wait` when it has nothing to do but wait for stop or ponderhit.
    std::function<void(bool wait)> command_reader;
    void take_commands(bool wait) const {
        if (command_reader)
            command_reader(wait);
    }

    std::atomic<bool> stop_flag{false};
    std::atomic<bool> increase_depth{true};

private:
    // n new threads in `fresh`; false (and `fresh` empty) if the system
    // refuses one of them.
    static bool create_threads(std::size_t n, std::vector<Thread*>& fresh);
    static void destroy_threads(std::vector<Thread*>& list);

    std::vector<Thread*> threads;
    // The records behind the game position, kept alive for the search.
    StateListPtr setup_states;
};

extern ThreadPool Threads;

// The limits of the running search, copied in by start_search.
extern SearchLimits Limits;

// Sum of all threads' node counters, in the form the time manager takes.
uint64_t total_nodes_searched();
