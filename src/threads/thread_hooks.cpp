#include "threads/thread_hooks.h"

#include "threads/thread.h"

// Only the owner thread writes its counter; others read it while it changes.
void count_node(Thread* thread) {
    if (thread)
        thread->node_count.store(thread->node_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void prefetch_material_entry(Thread* thread, Key materialHash) {
    if (thread)
        __builtin_prefetch(thread->material_table->slot(materialHash));
}
