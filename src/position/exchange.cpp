// Static exchange on one square: both sides recapture with their least
// valuable attacker, either side free to stop.
#include "position/position.h"

bool Position::exchange_at_least(Move m, int threshold) const {
    if (move_kind(m) != NormalMove)
        return 0 >= threshold;

    const Square from = move_from(m), to = move_to(m);
    int swap = PieceWorth[Mg][piece_on(to)] - threshold;
    if (swap < 0)
        return false;
    swap = PieceWorth[Mg][piece_on(from)] - swap;
    if (swap <= 0)
        return true;

    Bitboard occupied = pieces() ^ square_bb(from) ^ square_bb(to);
    Color side = color_of(piece_on(from));
    Bitboard attackers = attackers_of(to, occupied);
    int result = 1;

    // Takes the lowest attacker of a type off the board; false if the
    // capture would leave the taker below what it needs.
    auto capture_with = [&](Bitboard own, int value) {
        swap = value - swap;
        if (swap < result)
            return false;
        occupied ^= square_bb(lsb(own));
        return true;
    };

    while (true) {
        side = ~side;
        attackers &= occupied;
        Bitboard own = attackers & pieces(side);
        if (!own)
            break;
        // Pinned pieces stay out while a pinner of theirs is still on the board.
        if (pinning_sliders(~side) & occupied) {
            own &= ~king_blockers(side);
            if (!own)
                break;
        }
        result ^= 1;

        if (const Bitboard b = own & pieces(Pawn)) {
            if (!capture_with(b, PawnValueMg))
                break;
            attackers |= attacks_of<Bishop>(to, occupied) & pieces(Bishop, Queen);
        } else if (const Bitboard b = own & pieces(Knight)) {
            if (!capture_with(b, KnightValueMg))
                break;
        } else if (const Bitboard b = own & pieces(Bishop)) {
            if (!capture_with(b, BishopValueMg))
                break;
            attackers |= attacks_of<Bishop>(to, occupied) & pieces(Bishop, Queen);
        } else if (const Bitboard b = own & pieces(Rook)) {
            if (!capture_with(b, RookValueMg))
                break;
            attackers |= attacks_of<Rook>(to, occupied) & pieces(Rook, Queen);
        } else if (const Bitboard b = own & pieces(Queen)) {
            if (!capture_with(b, QueenValueMg))
                break;
            attackers |= (attacks_of<Bishop>(to, occupied) & pieces(Bishop, Queen))
                         | (attacks_of<Rook>(to, occupied) & pieces(Rook, Queen));
        } else
            // Only the king is left: its capture stands only if nothing of the
            // other side still attacks the square.
            return (attackers & ~pieces(side)) ? result ^ 1 : result;
    }
    return result;
}
