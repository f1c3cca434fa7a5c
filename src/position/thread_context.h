// What a position reaches through the thread that owns it: the node counter
// that move making increments, and the per-thread caches and the contempt of
// the classical evaluation. A search thread is one (Thread derives from it);
// tools and tests that only evaluate positions own a plain record.
#pragma once

#include "core/types.h"
#include "core/zeroed_storage.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include <atomic>
#include <cstdint>

struct ThreadContext {
    // Every slot of the caches starts with key 0.
    ThreadContext() : material_table(make_zeroed<Eval::MaterialTable>()), pawn_table(make_zeroed<Eval::PawnTable>()) {}
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    // Only the owner writes its counter; others read it while it changes.
    void count_node() { node_count.store(node_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

    std::atomic<uint64_t> node_count{0};

    // Classical evaluation caches (heap, zero-filled at construction).
    ZeroedStorage<Eval::MaterialTable> material_table;
    ZeroedStorage<Eval::PawnTable> pawn_table;

    // Draw aversion added to every classical evaluation, white's point of view.
    Score contempt = ZeroScore;
};
