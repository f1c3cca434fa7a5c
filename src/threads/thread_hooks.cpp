#include "threads/thread_hooks.h"

#include "threads/thread.h"

// Placeholder until the search thread keeps a node counter.
void count_node(Thread*) {}

void prefetch_material_entry(Thread* thread, Key materialHash) {
    if (thread)
        __builtin_prefetch(thread->material_table->slot(materialHash));
}
