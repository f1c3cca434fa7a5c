// A search thread's own state. Everything a search mutates lives here, so the
// threads share nothing but the hash table and the read-only global tables.
#pragma once

#include <memory>

#include "core/types.h"
#include "eval/material.h"
#include "eval/pawns.h"

class Thread {
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // ---- Classical evaluation caches (heap, zero-filled at construction) ----

    std::unique_ptr<Eval::MaterialTable> material_table;
    std::unique_ptr<Eval::PawnTable> pawn_table;

    // Draw aversion added to every classical evaluation, white's point of view.
    Score contempt = ZeroScore;
};
