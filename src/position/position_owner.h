// What a position reaches through the thread that owns it, as far as the
// position itself is concerned: the node counter that move making
// increments, and where the evaluation's caches keep the entries it
// prefetches for a new material or pawn key. The evaluation's record of a
// thread extends it (eval/thread_context.h); only that record derives from
// it, so every owner of a position is one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/types.h"

// The slots of a cache indexed by the low bits of a key.
struct KeyedSlots {
    const char* entries = nullptr;
    Key index_mask = 0;
    std::size_t entry_bytes = 0;

    const void* slot(Key key) const { return entries + (key & index_mask) * entry_bytes; }
};

struct PositionOwner {
    PositionOwner(const PositionOwner&) = delete;
    PositionOwner& operator=(const PositionOwner&) = delete;

    // Only the owner writes its counter; others read it while it changes.
    void count_node() { node_count.store(node_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

    std::atomic<uint64_t> node_count{0};
    KeyedSlots material_slots;
    KeyedSlots pawn_slots;

protected:
    PositionOwner() = default;
    ~PositionOwner() = default;
};
