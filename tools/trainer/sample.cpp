#include "trainer/sample.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "nnue/accumulator.h"
#include "nnue/network_scale.h"

namespace Training {

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

namespace {

// The scaling the engine applies to the network's output, as a function of
// the material and the fifty-move counter.
void set_value_transform(const RecordBoard& board, int halfmoveClock, Sample& sample) {
    int nonPawn = 0, pawns = 0;
    for (const Piece pc : board.mailbox) {
        const bool pawn = type_of(pc) == Pawn;
        nonPawn += pawn ? 0 : int(PieceWorth[Mg][pc]);
        pawns += pawn;
    }
    // Capped so the damping cannot turn negative. At 25 it is 0.75; from 100 on, scale and offset
    // are both 0 and the network's output no longer matters.
    const int clock = std::min(halfmoveClock, 100);
    const int scale = Eval::network_scale(nonPawn, pawns, clock);
    const float damping = float(100 - clock) / 100;
    sample.valueScale = float(scale) / 1024 * damping;
    sample.valueOffset = Eval::NetworkTempo * damping;
}

void mirror_files(RecordBoard& board) {
    // Only the four lower files, so each pair is swapped once: square 1 with 6, for example.
    // Running over all eight would undo the swap.
    for (int s = 0; s < SquareCount; ++s)
        if ((s & 7) < 4)
            std::swap(board.mailbox[s], board.mailbox[s ^ 7]);
    // The king squares are held apart from the mailbox and must move with it.
    for (Square& king : board.kingSquare)
        king = Square(int(king) ^ 7);
}

} // namespace

void perspective_features(const RecordBoard& board, Eval::NNUE::FeatureIndexList (&lists)[2]) {
    const Eval::NNUE::BoardView view{board.mailbox,
                                     Eval::NNUE::non_king_squares(board.mailbox),
                                     {board.kingSquare[White], board.kingSquare[Black]},
                                     board.pieceCount};
    const Color perspectives[2] = {board.sideToMove, ~board.sideToMove};
    for (int slot = 0; slot < 2; ++slot) {
        lists[slot].count = 0;
        Eval::NNUE::append_active_features(view, perspectives[slot], lists[slot]);
    }
}

bool make_sample(const TrainingRecord& record, const LossSettings& loss, Sample& sample, bool mirrorFiles) {
    RecordBoard board;
    if (!unpack_board(record, board) || record.result < -1 || record.result > 1)
        return false;
    if (mirrorFiles)
        mirror_files(board);

    Eval::NNUE::FeatureIndexList lists[2];
    perspective_features(board, lists);
    for (int slot = 0; slot < 2; ++slot) {
        sample.count[slot] = lists[slot].count;
        std::copy_n(lists[slot].values, lists[slot].count, sample.features[slot]);
    }

    set_value_transform(board, record.halfmoveClock, sample);
    const float scoreProbability = sigmoid(float(record.score) / loss.scoreScale);
    const float resultProbability = float(record.result + 1) / 2;
    // With lambda 0.75, a score of 0 in a won game gives 0.75 x 0.5 + 0.25 x 1 = 0.625.
    sample.target = loss.lambda * scoreProbability + (1 - loss.lambda) * resultProbability;
    return true;
}

} // namespace Training
