// What a position reaches through the thread that owns it: the node counter
// that move making increments, and the per-thread caches and the contempt of
// the classical evaluation. A search thread is one (Thread derives from it);
// tools and tests that only evaluate positions own a plain record.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/types.h"
#include "eval/material.h"
#include "eval/pawns.h"

struct ThreadContext {
    // make_unique value-initialises the caches, so every slot starts with key 0.
    ThreadContext()
        : material_table(std::make_unique<Eval::MaterialTable>()), pawn_table(std::make_unique<Eval::PawnTable>()) {}
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    // Only the owner writes its counter; others read it while it changes.
    void count_node() { node_count.store(node_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

    std::atomic<uint64_t> node_count{0};

    // Classical evaluation caches (heap, zero-filled at construction).
    std::unique_ptr<Eval::MaterialTable> material_table;
    std::unique_ptr<Eval::PawnTable> pawn_table;

    // Draw aversion added to every classical evaluation, white's point of view.
    Score contempt = ZeroScore;
};
