// The pool of search threads and the record they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "position/state_list.h"
#include "search/limits.h"
#include "search/main_thread.h"
#include "search/search_settings.h"
#include "search/shared_state.h"

class TranspositionTable;
class SearchReport;

class ThreadPool {
public:
    // An empty pool whose searches use the table and report to `report`;
    // both must outlive it.
    ThreadPool(TranspositionTable& tt, SearchReport& report);
    // Waits for a running search and ends every thread.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Waits for a running search, then replaces all threads by n new ones
    // (thread 0 a MainThread), each idle before this returns; an unchanged
    // count keeps the threads. Then clears the statistics and rebuilds the
    // reduction table. The hash table is left as it is. n = 0 just empties
    // the pool. When the system cannot give n threads (memory, thread
    // limits), the pool stays as it was and the result is false. Whoever
    // keeps a thread pointer must take main() afresh after a change.
    bool set_thread_count(std::size_t n);

    // Empties every thread's statistics and the main thread's carried-over
    // search state.
    void clear_threads();

    // Waits for the previous search, then hands the position, its state
    // records (taken over when given), the limits and the settings to every
    // thread and wakes the main thread. The tablebase ranking of the root
    // moves makes and unmakes moves on pos.
    void start_search(Position& pos, StateListPtr& states, const SearchLimits& limits, const SearchSettings& settings,
                      bool ponder);

    // Ends a running search (or perft) as soon as it can; it still reports.
    void stop() { shared.stop = true; }
    // A ponder search goes on as a normal search.
    void ponderhit() { shared.ponder = false; }

    // Returns once no search runs (at once while the pool is empty).
    void wait_for_search_finished() const;

    MainThread* main() const { return static_cast<MainThread*>(shared.threads.front()); }
    std::size_t size() const { return shared.threads.size(); }
    Thread* operator[](std::size_t i) const { return shared.threads[i]; }
    auto begin() const { return shared.threads.begin(); }
    auto end() const { return shared.threads.end(); }

    uint64_t total_nodes() const { return shared.total_nodes(); }
    // The limits of the last search started.
    const SearchLimits& limits() const { return shared.limits; }

    // A build without worker threads runs the search on the command loop's
    // thread, inside start_search: `reader` takes the controller's commands
    // meanwhile (see SharedSearchState::command_reader); empty for none.
    void set_command_reader(std::function<void(bool wait)> reader) { shared.command_reader = std::move(reader); }

    // A new game starts a new node budget for nodes as time.
    void reset_node_budget() { shared.time.reset_node_budget(); }

private:
    // n new threads in `fresh`; false (and `fresh` empty) if the system
    // refuses one of them.
    bool create_threads(std::size_t n, std::vector<Thread*>& fresh);
    static void destroy_threads(std::vector<Thread*>& list);

    SharedSearchState shared;
    // The records behind the game position, kept alive for the search.
    StateListPtr setup_states;
};
