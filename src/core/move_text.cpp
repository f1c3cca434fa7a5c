/*
 * Builds the protocol text of squares and moves from their packed codes.
 */
#include "core/move_text.h"

std::string format_square(Square s) { return std::string{char('a' + file_of(s)), char('1' + rank_of(s))}; }

std::string format_move(Move m, bool chess960) {
    if (m == NoMove)
        return "(none)";
    if (m == NullMove)
        return "0000";

    const Square from = move_from(m);
    Square to = move_to(m);

    // The coded destination is the rook's square, so only its side of the king matters: e1h1
    // becomes e1g1, e1a1 becomes e1c1.
    if (move_kind(m) == CastlingMove && !chess960)
        to = make_square(to > from ? FileG : FileC, rank_of(from));

    std::string text = format_square(from) + format_square(to);
    if (move_kind(m) == PromotionMove)
        text += "nbrq"[promotion_type(m) - Knight];
    return text;
}
