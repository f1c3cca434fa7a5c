// The one-move repetition hint.
#include <algorithm>

#include "position/position.h"

bool Position::upcoming_repetition(int ply) const {
    const int reach = std::min(current->halfmoveClock, current->pliesSinceNull);
    if (reach < 3)
        return false;

    const Key key = current->positionKey;
    const PositionState* earlier = current->prior;
    for (int i = 3; i <= reach; i += 2) {
        earlier = earlier->prior->prior;
        const Key difference = key ^ earlier->positionKey;

        int slot = cuckoo_first_slot(difference);
        if (CuckooKeys[slot] != difference) {
            slot = cuckoo_second_slot(difference);
            if (CuckooKeys[slot] != difference)
                continue;
        }

        const Move move = CuckooMoves[slot];
        const Square s1 = move_from(move), s2 = move_to(move);
        if ((BetweenSet[s1][s2] ^ square_bb(s2)) & pieces())
            continue;
        if (ply > i)
            return true;
        // Reaching back to or before the root: only a repetition of an earlier
        // repetition counts, and the move must be the side to move's.
        const Square s = is_empty(s1) ? s2 : s1;
        if (color_of(piece_on(s)) != toMove)
            continue;
        if (earlier->repetitionPly)
            return true;
    }
    return false;
}
