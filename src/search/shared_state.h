// What all threads of a search share, handed to each of them: the hash
// table, the limits and settings of the search, its time manager, the flags
// that cross between the threads, the probe limits the tablebase ranking
// set, the marks of the nodes being searched, and the report the main
// thread hands its results to. The pool (search/thread_pool.h) keeps one
// for its whole life and refills it before each search; while a search
// runs only the atomic flags and the marks change.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "search/limits.h"
#include "search/node_marks.h"
#include "search/search_report.h"
#include "search/search_settings.h"
#include "search/time_manager.h"
#include "tablebases/root_ranking.h"
#include "threads/transposition_table.h"

class Thread;

struct SharedSearchState final : NodeTotal {
    SharedSearchState(TranspositionTable& table, SearchReport& output) : tt(table), report(output) {}
    SharedSearchState(const SharedSearchState&) = delete;
    SharedSearchState& operator=(const SharedSearchState&) = delete;

    TranspositionTable& tt;
    std::atomic<bool> stop{false};              // every thread ends its search
    std::atomic<bool> increase_depth{true};     // the next iteration goes one ply deeper
    std::atomic<bool> ponder{false};            // the search ponders: only the controller ends it
    std::atomic<bool> stop_on_ponderhit{false}; // the time is up once the ponder move is played
    Syzygy::SearchProbeLimits tablebases;
    SearchLimits limits;
    SearchSettings settings;
    TimeManager time;
    SearchReport& report;
    // The threads of the pool, the main thread first.
    std::vector<Thread*> threads;
    NodeMarks marks;
    // A build without worker threads runs the search on the command loop's
    // thread: the loop sets here what takes the controller's commands
    // meanwhile, and the main thread calls it now and then, with `wait` when
    // it has nothing to do but wait for stop or ponderhit.
    std::function<void(bool wait)> command_reader;
    void take_commands(bool wait) const {
        if (command_reader)
            command_reader(wait);
    }

    uint64_t total_nodes() const override;
    uint64_t total_tb_hits() const;
    // Milliseconds since the search began, or nodes when nodes count as time.
    int64_t elapsed() const { return time.elapsed(*this); }
};
