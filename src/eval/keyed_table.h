// Fixed-size cache indexed by the low bits of a key. The entry type keeps the
// full key itself; the table only finds the slot.
#pragma once

#include <cstddef>

#include "core/types.h"

template <typename Entry, size_t Size>
struct KeyedTable {
    static_assert((Size & (Size - 1)) == 0, "size must be a power of two");

    Entry* slot(Key key) { return &entries[key & (Size - 1)]; }

    Entry entries[Size];
};
