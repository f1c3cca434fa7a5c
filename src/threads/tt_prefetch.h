// Hint that the hash-table cluster of a key is about to be read.
#pragma once

#include "core/types.h"

void prefetch_hash_cluster(Key key);
