// The two instances of the node and quiescence searches.
#pragma once

#include "core/types.h"

// PV nodes are searched with an open window and keep their variation;
// NonPV nodes have a zero window.
enum NodeKind { PV, NonPV };

// Writes move followed by the child's NoMove-terminated line into pv.
inline void update_pv(Move* pv, Move move, const Move* childPv) {
    *pv++ = move;
    while (childPv && *childPv != NoMove)
        *pv++ = *childPv++;
    *pv = NoMove;
}
