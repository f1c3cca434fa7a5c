// What move making asks of the search thread that owns a position. The
// thread may be null (scratch positions): the hooks must then do nothing.
#pragma once

#include "core/types.h"

class Thread;

// Counts one made move on the thread's node counter.
void count_node(Thread* thread);

// Hint that the thread's material-table entry of a key is about to be read.
void prefetch_material_entry(Thread* thread, Key materialHash);
