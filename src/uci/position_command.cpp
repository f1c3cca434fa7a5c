#include "uci/position_command.h"

#include <cctype>
#include <iostream>

#include "core/move_text.h"
#include "movegen/movegen.h"
#include "platform/sync_out.h"
#include "position/fen_check.h"
#include "position/position.h"

Move to_move(const Position& pos, std::string text) {
    if (text.size() == 5)
        text[4] = char(std::tolower(static_cast<unsigned char>(text[4])));
    // Comparing with the text of each legal move makes castling follow the position's own
    // notation, and illegal text matches nothing.
    for (const ScoredMove& m : MoveList<Legal>(pos))
        if (text == format_move(m.move, pos.is_chess960()))
            return m.move;
    return NoMove;
}

void position_command(std::istringstream& is, Position& pos, StateListPtr& states, bool chess960,
                      PositionOwner* thread) {
    std::string token, fen;
    is >> token;
    if (token == "startpos") {
        fen = StartFen;
        is >> token; // "moves"
    } else if (token == "fen") {
        while (is >> token && token != "moves")
            fen += token + " ";
    } else
        return;

    if (const auto problem = fen_problem(fen)) {
        std::cout << SyncOut::Begin << "info string Invalid FEN, position unchanged: " << *problem << SyncOut::End;
        return;
    }

    states = std::make_unique<StateList>(1);
    pos.set_from_fen(fen, chess960, states->back(), thread);

    while (is >> token) {
        const Move m = to_move(pos, token);
        if (m == NoMove)
            break;
        states->emplace_back();
        pos.make_move(m, states->back());
    }
}
