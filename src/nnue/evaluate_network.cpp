/*
 * Binds the loaded network and a position's current state record to the generic accumulator and
 * evaluation code, so a network must be loaded before any call that dereferences its transformer.
 */
#include "nnue/evaluate_network.h"

#include "nnue/network_file.h"
#include "nnue/network_value.h"
#include "position/position.h"

namespace Eval::NNUE {

namespace {

BoardView board_of(const Position& pos) {
    return {pos.squares(),
            pos.pieces() ^ pos.pieces(King),
            {pos.king_square(White), pos.king_square(Black)},
            pos.count_all()};
}

} // namespace

// Four arguments select the template overload, not this function; it writes through pos.state()
// although pos is const.
void sync_accumulator(const Position& pos, Color perspective) {
    sync_accumulator(*LoadedNetwork.transformer, board_of(pos), *pos.state(), perspective);
}

void rebuild_accumulator(const Position& pos, Color perspective) {
    rebuild_accumulator(*LoadedNetwork.transformer, board_of(pos), *pos.state(), perspective);
}

Value evaluate_network(const Position& pos) {
    return network_value(LoadedNetwork, board_of(pos), *pos.state(), pos.side_to_move());
}

} // namespace Eval::NNUE
