// Time limits of one search, nodes as time, and the main thread's periodic
// check of every limit while the search runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>

#include "core/types.h"
#include "search/limits.h"

// Monotonic clock in milliseconds.
int64_t now_ms();

// The options the time manager reads.
struct TimeSettings {
    int move_overhead = 10; // Move Overhead: ms kept back for getting the move to the GUI
    int slow_mover = 100;   // Slow Mover: percentage scaling of the time used
    int nodes_per_ms = 0;   // nodestime: when set, time is counted in nodes, this many a millisecond
    bool ponder = false;    // Ponder: the GUI may ponder
};

// The sum of the node counters of all threads of the running search.
class NodeTotal {
public:
    virtual uint64_t total_nodes() const = 0;

protected:
    ~NodeTotal() = default;
};

// The main thread's state that the time check reads and writes. The
// references must outlive the check.
struct TimeCheckContext {
    int& calls_count;                           // nodes left until the next full check
    std::atomic<bool>& stop_flag;               // set here when a limit is reached
    const std::atomic<bool>& ponder_flag;       // while set, nothing stops the search
    const std::atomic<bool>& stop_on_ponderhit; // the iteration logic asked to stop after ponderhit
    const NodeTotal& nodes;
    // What lets the controller's commands in, for a search that runs on the
    // command loop's thread (a build without worker threads); otherwise null.
    const std::function<void(bool wait)>* take_commands = nullptr;
};

class TimeManager {
public:
    // Called by the main thread at the start of every search, before any
    // other call. Clock values are cut to 0 .. about 115 days first, moves to
    // go below 1 count as none, and a fixed move time loses the move
    // overhead (down to 1 ms). With nodes as time it rewrites the side's time
    // and increment in nodes and sets the limits' node_rate.
    void set_limits(SearchLimits& limits, const TimeSettings& settings, Color us, int ply);

    // Milliseconds since the limits' start time (at least 0), or the nodes
    // searched so far when nodes count as time.
    int64_t elapsed(const NodeTotal& nodes) const;

    // Called at every node of the main thread. Counts down and, every 1024
    // nodes (every node under a node limit below 1024), takes the
    // controller's commands where the context says how, then stops the
    // search when a limit of the last set_limits is reached.
    void time_check(const TimeCheckContext& ctx);

    // End of a search with nodes as time: the increment (already in nodes)
    // is added to the budget and the nodes searched are taken from it.
    void account_nodes(const SearchLimits& limits, Color us, uint64_t nodes_searched);

    // A new game starts a new node budget.
    void reset_node_budget() { available_nodes = 0; }

    int64_t available_nodes = 0; // nodes-as-time budget; 0 until set in this game
    int64_t start_time = 0;
    int64_t optimum_time = 0; // ms, or nodes
    int64_t maximum_time = 0; // ms, or nodes

private:
    // Copied from the limits by set_limits for the time check.
    bool time_managed = false;
    int64_t node_rate = 0;
    int64_t move_time = 0;
    bool node_limited = false;
    uint64_t node_limit = 0;
    int64_t last_info_time = -1; // unset until the first full check
};

// Development counters, printed by the time check once a second and at the
// end of a benchmark. Nothing in the engine records into them.
struct DebugStats {
    void record_hit(bool hit);
    void record_hit_if(bool condition, bool hit);
    void record_mean(int64_t value);
    // Writes a line for each kind of counter that has data.
    void print_debug_stats(std::ostream& os) const;

    std::atomic<int64_t> hit_total{0};
    std::atomic<int64_t> hits{0};
    std::atomic<int64_t> sample_count{0};
    std::atomic<int64_t> sample_sum{0};
};

extern DebugStats Debug;
