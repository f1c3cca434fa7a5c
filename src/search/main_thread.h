// The main thread (thread 0 of the pool) runs the whole life of one search:
// limits, the other threads, its own iterative deepening, and the choice of
// the result it reports.
#pragma once

#include <span>

#include "core/types.h"
#include "search/root_move.h"
#include "search/thread.h"

class Position;
class TranspositionTable;

class MainThread : public Thread {
public:
    MainThread(SharedSearchState& shared, std::size_t index, bool bindToNode);

    // One `go`: perft, or the search and its best move.
    void think() override;
    // The periodic clock and limit check, at every node of this thread.
    void check_time();

    double previous_time_reduction = 1.0;
    Value best_previous_score = InfiniteValue;
    Value iter_values[4] = {};
    int calls_count = 0;

private:
    void start_others();
    void wait_for_others();
};

// The thread whose first root move has the most votes (weighted by score and
// depth); mate scores win outright, the shortest mate first.
Thread* pick_best_thread(std::span<Thread* const> threads);

// Adds the reply to rm's first move from the hash table when the PV ends
// there. True when the PV has a second move afterwards.
bool ponder_from_hash(RootMove& rm, Position& pos, const TranspositionTable& tt);
