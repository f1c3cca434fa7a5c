#include "threads/tt_prefetch.h"

// Placeholder until the transposition table exists: nothing to prefetch yet.
void prefetch_hash_cluster(Key) {}
