#include "threads/thread_hooks.h"

// Placeholders until the thread class exists: no counter, no material table.
void count_node(Thread*) {}
void prefetch_material_entry(Thread*, Key) {}
