// A position with its own state list, for tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "position/position.h"
#include "position/state_list.h"
#include "support/engine_process.h"
#include "uci/position_command.h"

struct TestBoard {
    explicit TestBoard(const std::string& fen, bool chess960 = false) {
        pos.set_from_fen(fen, chess960, states->back(), nullptr);
    }

    // Plays a legal move given in protocol text; fails the test otherwise.
    void play(const std::string& text) {
        const Move m = to_move(pos, text);
        ASSERT_NE(m, NoMove) << text << " in " << pos.to_fen();
        states->emplace_back();
        pos.make_move(m, states->back());
    }

    StateListPtr states = std::make_unique<StateList>(1);
    Position pos;
};

// The current record recomputed from the board alone.
inline PositionState recomputed_state(const Position& pos) {
    PositionState fresh{};
    fresh.castleRights = pos.castle_rights();
    fresh.enPassant = pos.en_passant();
    pos.refresh_state(fresh);
    return fresh;
}

inline const char* const KiwipeteFen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Runs the engine binary on the given input ("\\n" written for a line end)
// and returns its output without the identification line.
inline std::string run_engine(const std::string& input) {
    EngineRequest request;
    for (size_t i = 0; i < input.size(); ++i)
        if (input.compare(i, 2, "\\n") == 0) {
            request.input += '\n';
            ++i;
        } else
            request.input += input[i];
    const std::string output = run_engine(request).out;
    return output.substr(output.find('\n') + 1);
}
