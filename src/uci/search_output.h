// The text of everything a search reports over the protocol.
#pragma once

#include <string>

#include "core/types.h"

class Position;

// "cp <centipawns>" or "mate <moves>" (negative when mated, 0 when mated now).
std::string format_score(Value v);

// One info line per reported principal variation of the thread that owns
// pos, joined by line breaks (no final one).
std::string format_pv(const Position& pos, Depth depth, Value alpha, Value beta);

// " wdl <win> <draw> <loss>" in per mille, from the side to move's view.
std::string format_wdl(Value v, int gamePly);

// Expected score per mille of v at a game ply, from a fitted logistic model.
int win_rate_permille(Value v, int gamePly);

// "bestmove <move>", followed by " ponder <move>" unless ponder is NoMove.
std::string format_bestmove(Move best, Move ponder, bool chess960);

// "info depth <d> currmove <move> currmovenumber <n>", under the output lock.
void print_current_move(Depth depth, Move move, int number, bool chess960);
