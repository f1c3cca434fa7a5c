/*
 * Reads the fields of a FEN text one after another into a plain board. Each step takes its field
 * off the front of the text, so the order of the calls is the order of the fields. A false return
 * can leave the board partly filled.
 */
#include "common/fen_board.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Training {

namespace {

// When the text is used up the field is empty, so missing fields need no special case. The min
// calls turn "not found" into the end of the text.
std::string_view next_field(std::string_view& text) {
    const std::size_t begin = std::min(text.find_first_not_of(' '), text.size());
    text.remove_prefix(begin);
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(end);
    return field;
}

} // namespace

bool parse_fen_board(std::string_view fen, FenBoard& board) {
    std::fill(std::begin(board.mailbox), std::end(board.mailbox), NoPiece);
    const std::string_view placement = next_field(fen);
    // FEN starts at a8, which is index 7 * 8 + 0 = 56, and goes down rank by rank.
    int file = 0, rank = 7;
    for (const char c : placement) {
        if (c == '/') {
            if (file != 8 || rank == 0)
                return false;
            file = 0, --rank;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8)
                return false;
        } else {
            // strchr would find the terminator for a NUL, so that is ruled out first. The place in
            // PieceChars is the piece code.
            const char* p = c ? std::strchr(PieceChars, c) : nullptr;
            if (!p || *p == ' ' || file > 7)
                return false;
            board.mailbox[rank * 8 + file++] = Piece(p - PieceChars);
        }
    }
    if (file != 8 || rank != 0)
        return false;

    const std::string_view side = next_field(fen);
    if (side != "w" && side != "b")
        return false;
    board.sideToMove = side == "w" ? White : Black;

    next_field(fen); // castling
    next_field(fen); // en passant
    const std::string_view clock = next_field(fen);
    // from_chars leaves this zero as it is when the field is missing or no number.
    board.halfmoveClock = 0;
    std::from_chars(clock.data(), clock.data() + clock.size(), board.halfmoveClock);
    return true;
}

} // namespace Training
