#include "search/time_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

DebugStats Debug;

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Clock values beyond this (about 115 days) change no decision, and below it
// every product of the time manager, in milliseconds or in nodes at the
// highest nodestime, stays inside 64 bits.
constexpr int64_t MaxClockMs = int64_t(10'000'000'000);
// The shortest fixed move time left after the overhead: a search that must
// answer at once still looks at its first moves.
constexpr int64_t MinMoveTimeMs = 1;

int64_t clock_value(int64_t ms) { return std::clamp<int64_t>(ms, 0, MaxClockMs); }

} // namespace

void TimeManager::set_limits(SearchLimits& limits, const TimeSettings& settings, Color us, int ply) {
    const int64_t overhead = settings.move_overhead;
    const int64_t slow_mover = settings.slow_mover;
    const int64_t npmsec = settings.nodes_per_ms;

    // Whether the clock drives the search is decided on the values as given;
    // a negative clock (flagged already) then leaves no time at all.
    time_managed = limits.use_time_management();
    int64_t time = clock_value(limits.time[us]);
    int64_t inc = clock_value(limits.inc[us]);

    // Nodes as time: the clock is replaced by a node budget kept over the
    // game, which makes searches reproducible on any machine.
    if (npmsec) {
        if (!available_nodes)
            available_nodes = npmsec * time;
        time = limits.time[us] = available_nodes;
        inc = limits.inc[us] = inc * npmsec;
        limits.node_rate = npmsec;
    }

    start_time = limits.start_time;
    node_rate = limits.node_rate;
    node_limited = limits.has(Limit::Nodes);
    node_limit = limits.nodes;
    // A fixed move time is what the controller's clock allows: the overhead
    // of getting the answer to it is taken off as from a clock. A move time
    // of 0 asks for an answer at once.
    move_time = limits.has(Limit::MoveTime) ? std::max(clock_value(limits.movetime) - overhead, MinMoveTimeMs) : 0;

    // Moves to go that are not positive count as not given (sudden death).
    const bool movesToGo = limits.movestogo > 0;
    const int64_t mtg = movesToGo ? std::min(limits.movestogo, 50) : 50;
    // At least 1 ms, also after the Slow Mover scaling: the time left divides
    // the clock below.
    int64_t time_left = std::max<int64_t>(1, time + inc * (mtg - 1) - overhead * (2 + mtg));
    time_left = std::max<int64_t>(1, slow_mover * time_left / 100);

    double opt_scale, max_scale;
    if (!movesToGo) {
        // Sudden death: spend a growing share as the game goes on.
        opt_scale = std::min(0.0084 + std::sqrt(ply + 3.0) * 0.0042, 0.2 * time / time_left);
        max_scale = std::min(7.0, 4.0 + ply / 12.0);
    } else {
        opt_scale = std::min((0.8 + ply / 128.0) / mtg, 0.8 * time / time_left);
        max_scale = std::min(6.3, 1.5 + 0.11 * mtg);
    }

    optimum_time = int64_t(opt_scale * time_left);
    maximum_time = int64_t(std::min(0.8 * time - overhead, max_scale * optimum_time));

    // Pondering gains thinking time on the opponent's clock.
    if (settings.ponder)
        optimum_time += optimum_time / 4;
}

// Never below zero: the start was read on the command loop's thread, and in
// WebAssembly every thread has a clock of its own, which agrees with the
// others only to about a millisecond.
int64_t TimeManager::elapsed(const NodeTotal& nodes) const {
    return node_rate ? int64_t(nodes.total_nodes()) : std::max<int64_t>(0, now_ms() - start_time);
}

void TimeManager::time_check(const TimeCheckContext& ctx) {
    if (--ctx.calls_count > 0)
        return;

    // A small node limit must be hit exactly, so check it at every node.
    ctx.calls_count = node_limited ? int(std::min<uint64_t>(1024, node_limit / 1024)) : 1024;

    if (ctx.take_commands)
        (*ctx.take_commands)(false);

    if (last_info_time < 0)
        last_info_time = now_ms();

    const int64_t spent = elapsed(ctx.nodes);
    const int64_t tick = start_time + spent;
    if (tick - last_info_time >= 1000) {
        last_info_time = tick;
        Debug.print_debug_stats(std::cerr);
    }

    // Only the controller ends a ponder search.
    if (ctx.ponder_flag)
        return;

    if ((time_managed && (spent > maximum_time - 10 || ctx.stop_on_ponderhit)) || (move_time && spent >= move_time)
        || (node_limited && ctx.nodes.total_nodes() >= node_limit))
        ctx.stop_flag = true;
}

void TimeManager::account_nodes(const SearchLimits& limits, Color us, uint64_t nodes_searched) {
    // Kept within the range a fresh budget can have, however long the game.
    if (limits.node_rate)
        available_nodes = std::clamp<int64_t>(available_nodes + limits.inc[us] - int64_t(nodes_searched),
                                              -MaxClockMs * limits.node_rate, MaxClockMs * limits.node_rate);
}

void DebugStats::record_hit(bool hit) {
    ++hit_total;
    if (hit)
        ++hits;
}

void DebugStats::record_hit_if(bool condition, bool hit) {
    if (condition)
        record_hit(hit);
}

void DebugStats::record_mean(int64_t value) {
    ++sample_count;
    sample_sum += value;
}

void DebugStats::print_debug_stats(std::ostream& os) const {
    if (const int64_t total = hit_total)
        os << "Total " << total << " Hits " << hits << " hit rate (%) " << hits * 100 / total << "\n";
    if (const int64_t count = sample_count)
        os << "Total " << count << " Mean " << double(sample_sum) / count << "\n";
}
