#include "position/fen_check.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "position/position.h"

namespace {

// Follows the placement field as set_from_fen walks it and reports whether
// any rank holds more than eight squares, there are more than eight ranks,
// or a piece would land off the board or on a taken square.
bool placement_walks_off(const std::string& fen) {
    bool taken[64] = {};
    int square = SqA8, file = 0, ranks = 1;
    for (size_t i = 0; i < fen.size() && !std::isspace(static_cast<unsigned char>(fen[i])); ++i) {
        const char c = fen[i];
        if (c >= '0' && c <= '9') {
            square += c - '0';
            file += c - '0';
        } else if (c == '/') {
            square -= 16;
            file = 0;
            ++ranks;
        } else if (std::strchr(PieceChars, c) && c != ' ') {
            if (square < 0 || square >= 64 || taken[square])
                return true;
            taken[square++] = true;
            ++file;
        }
        if (file > 8 || ranks > 8)
            return true;
    }
    return false;
}

} // namespace

std::optional<std::string> fen_problem(const std::string& fen) {
    if (placement_walks_off(fen))
        return "the piece placement walks off the board";

    auto state = std::make_unique<PositionState>();
    auto pos = std::make_unique<Position>();
    pos->set_from_fen(fen, false, *state, nullptr);

    for (Color c : {White, Black}) {
        const char* const side = c == White ? "white" : "black";
        if (pos->count(c, King) != 1)
            return std::string(side) + " does not have exactly one king";
        if (pos->count(c) > 16)
            return std::string(side) + " has more than 16 pieces";
    }
    if (pos->pieces(Pawn) & (Rank1Bits | Rank8Bits))
        return "pawns on the first or last rank";

    const Color us = pos->side_to_move();
    if (pos->attackers_of(pos->king_square(~us)) & pos->pieces(us))
        return "the side not to move is in check";
    if (pos->halfmove_clock() < 0)
        return "the half-move clock is negative";
    return std::nullopt;
}
