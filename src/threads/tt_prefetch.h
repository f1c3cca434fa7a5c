// Hint that the hash-table cluster of a key is about to be read.
#pragma once

#include "core/types.h"
#include "threads/transposition_table.h"

// Inline: the search asks for one at almost every move it tries. Tools may
// make moves before start-up has sized the table.
inline void prefetch_hash_cluster(const TranspositionTable& tt, Key key) {
    if (tt.cluster_count())
        __builtin_prefetch(tt.cluster_for(key));
}
