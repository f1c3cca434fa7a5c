// What a position reaches through the thread that owns it: the node counter
// that move making increments (position/position_owner.h), and the
// per-thread caches and the contempt of the classical evaluation. A search
// thread is one (Thread derives from it); the command loop, tools and tests
// that only evaluate positions own a plain record.
#pragma once

#include "core/types.h"
#include "core/zeroed_storage.h"
#include "eval/keyed_table.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "position/position.h"
#include "position/position_owner.h"

struct ThreadContext : PositionOwner {
    // Every slot of the caches starts with key 0.
    ThreadContext() : material_table(make_zeroed<Eval::MaterialTable>()), pawn_table(make_zeroed<Eval::PawnTable>()) {
        material_slots = slots_of(*material_table);
        pawn_slots = slots_of(*pawn_table);
    }

    // Classical evaluation caches (heap, zero-filled at construction).
    ZeroedStorage<Eval::MaterialTable> material_table;
    ZeroedStorage<Eval::PawnTable> pawn_table;

    // Draw aversion added to every classical evaluation, white's point of view.
    Score contempt = ZeroScore;

private:
    template <typename Entry, std::size_t Size>
    static KeyedSlots slots_of(const KeyedTable<Entry, Size>& table) {
        return {reinterpret_cast<const char*>(table.entries), Key(Size - 1), sizeof(Entry)};
    }
};

// The record of the thread that owns pos, which must have an owner.
inline ThreadContext& thread_context(const Position& pos) { return static_cast<ThreadContext&>(*pos.owner_thread()); }
