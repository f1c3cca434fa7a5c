// The hash table shared by all search threads: clusters of three 10-byte
// entries addressed by the position key, read and written without locks.
// Entries may be torn or overwritten between lookup and store; every user
// validates what it takes (a hash move is checked for pseudo-legality).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/types.h"

enum BoundKind : uint8_t {
    NoBound = 0,
    UpperBound = 1, // the true score is at most the stored one
    LowerBound = 2, // the true score is at least the stored one
    ExactBound = UpperBound | LowerBound,
};

struct HashEntry {
    Move move() const { return Move(move16); }
    Value value() const { return Value(value16); }
    Value static_eval() const { return Value(eval16); }
    Depth depth() const { return Depth(depth_code) + DepthBias; }
    bool is_pv() const { return age_bound & PvFlag; }
    BoundKind bound() const { return BoundKind(age_bound & BoundMask); }

    // Writes a search result into the entry that lookup returned for `key`,
    // in the table's current generation. A result without a move keeps the
    // move stored for the same position; a shallower non-exact result for the
    // same position is dropped.
    void store(Key key, Value v, bool pv, BoundKind b, Depth d, Move m, Value eval, uint8_t generation);

    static constexpr uint8_t BoundMask = 3;
    static constexpr uint8_t PvFlag = 4;
    static constexpr uint8_t GenerationMask = 0xF8;

    uint16_t check_key; // low 16 bits of the key
    uint8_t depth_code; // depth - DepthBias; 0 marks an empty slot
    uint8_t age_bound;  // generation (bits 3-7), PV flag (bit 2), BoundKind (bits 0-1)
    uint16_t move16;    // best move, 0 if none
    int16_t value16;    // score, mate distances relative to this node
    int16_t eval16;     // static evaluation or NoValue

private:
    friend class TranspositionTable;

    bool is_used() const { return depth_code != 0; }
    bool matches(uint16_t k16) const { return check_key == k16; }
    void refresh_age(uint8_t generation) { age_bound = uint8_t(generation | (age_bound & (PvFlag | BoundMask))); }
    // Depth less 8 per generation elapsed since the last write or hit; the
    // +7 absorbs the PV and bound bits, and the age counts modulo 32.
    int worth(uint8_t generation) const { return depth_code - ((263 + generation - age_bound) & GenerationMask); }
    bool is_current(uint8_t generation) const { return is_used() && (age_bound & GenerationMask) == generation; }
};

static_assert(sizeof(HashEntry) == 10, "hash entries are 10 bytes");

constexpr int ClusterSize = 3;

// Two clusters share a 64-byte cache line.
struct HashCluster {
    HashEntry entry[ClusterSize];
    char padding[2];
};

static_assert(sizeof(HashCluster) == 32, "hash clusters are 32 bytes");

// The part of a cluster array that clearing thread `index` of `thread_count`
// zeroes: equal strides, the last thread taking the remainder.
struct ClusterRange {
    uint64_t start;
    uint64_t length;
};
ClusterRange clear_range(uint64_t cluster_count, std::size_t thread_count, std::size_t index);

class TranspositionTable {
public:
    TranspositionTable() = default;
    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;
    ~TranspositionTable();

    // First entry of the key's cluster: the high half of key x cluster_count,
    // which spreads keys over any cluster count without a division.
    HashEntry* cluster_for(Key key) const {
        // Every access to the entries passes here: from now on the block may
        // hold data. The test is read from the line count is on.
        if (untouched.load(std::memory_order_relaxed)) [[unlikely]]
            untouched.store(false, std::memory_order_relaxed);
        __extension__ using Product = unsigned __int128;
        return &clusters[uint64_t((Product(key) * Product(count)) >> 64)].entry[0];
    }

    // Never null. `found` tells whether the entry holds data for the key;
    // otherwise it is the slot to overwrite (an empty one, else the least
    // worth). A matching or empty slot gets the current generation.
    HashEntry* lookup(Key key, bool& found) const;

    // Called once per search before the search threads start.
    void begin_new_search() { current_generation = uint8_t(current_generation + 8); }

    // Replaces the array by a cleared one of `mb` MiB (the same size keeps
    // the block and clears it), cleared by `threads` threads. When that much
    // memory cannot be had, the table gets its previous size back (cleared)
    // and the result is false; only when there was no table before, or not
    // even the old size can be had again, the process ends. No search may run.
    bool set_size(std::size_t mb, std::size_t threads);

    // Zeroes every cluster with `threads` threads (the engine's search thread
    // count), each on its own slice (the calling thread does the slices of
    // threads the system refuses). A small block that nothing has reached
    // since the system handed it out zero-filled is left alone, so that its
    // pages are backed only once a search touches them. No search may run.
    void clear(std::size_t threads);

    // Zeroes a block that clear() left alone, so that its pages are backed
    // now rather than by the first search that reaches them.
    void back_fresh_block(std::size_t threads);

    // Per mille of the first 1000 clusters used in the current generation.
    int fill_permille() const;

    uint64_t cluster_count() const { return count; }
    uint8_t generation() const { return current_generation; }

private:
    uint64_t count = 0;
    HashCluster* clusters = nullptr;
    uint8_t current_generation = 0; // a multiple of 8
    // The block is as the system handed it out: zero, no page touched.
    mutable std::atomic<bool> untouched{false};
};
