// Results of tablebase probes.
#pragma once

namespace Syzygy {

// Win/draw/loss from the side to move's point of view, with the fifty-move
// rule taken into account.
enum WdlScore : int {
    Loss = -2,        // lost
    BlessedLoss = -1, // lost, but the fifty-move rule saves it
    Draw = 0,
    CursedWin = 1, // won, but the fifty-move rule spoils it
    Win = 2,
};

enum ProbeStatus : int {
    OpponentSide = -1,   // the DTZ table stores only the other side to move
    Failed = 0,          // a needed table is missing or unreadable; the value is meaningless
    Success = 1,         // value valid
    ZeroingBestMove = 2, // the best move is a capture or pawn move; the DTZ table was not read
};

enum class TableKind { Wdl, Dtz };

// Texts shown by the board display.
const char* wdl_text(int wdl);
const char* status_text(int status);

} // namespace Syzygy
