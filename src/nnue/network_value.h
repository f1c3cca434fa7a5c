// The network's value of a position state: both accumulator halves brought
// up to date, then the forward pass of the board's layer stack for the side
// to move.
#pragma once

#include "nnue/accumulator.h"
#include "nnue/inference.h"
#include "nnue/network_file.h"

namespace Eval::NNUE {

template <typename State>
Value network_value(const Network& net, const BoardView& board, State& st, Color sideToMove) {
    sync_accumulator(*net.transformer, board, st, White);
    sync_accumulator(*net.transformer, board, st, Black);
    return forward_pass(net.layer_stack(board.pieceCount), st.accumulator, sideToMove);
}

} // namespace Eval::NNUE
