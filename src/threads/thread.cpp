#include "threads/thread.h"

// make_unique value-initialises the arrays, so every slot starts with key 0.
Thread::Thread()
    : material_table(std::make_unique<Eval::MaterialTable>()), pawn_table(std::make_unique<Eval::PawnTable>()) {}

Thread::~Thread() = default;
