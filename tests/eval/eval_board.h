// Positions owned by a test thread record, so that the evaluation finds its
// material and pawn tables.
#pragma once

#include <deque>
#include <string>

#include "eval/thread_context.h"
#include "position/position.h"

// One thread for all evaluation tests: its tables only cache what follows
// from their keys, so sharing them between tests changes no result.
inline ThreadContext& test_thread() {
    static ThreadContext thread;
    return thread;
}

struct EvalBoard {
    explicit EvalBoard(const std::string& fen, bool chess960 = false) {
        pos.set_from_fen(fen, chess960, states.emplace_back(), &test_thread());
    }

    EvalBoard(const EvalBoard&) = delete;
    EvalBoard& operator=(const EvalBoard&) = delete;

    void play(Move m) { pos.make_move(m, states.emplace_back()); }

    // Stable addresses: a deque never moves its elements on growth at the ends.
    std::deque<PositionState> states;
    Position pos;
};
