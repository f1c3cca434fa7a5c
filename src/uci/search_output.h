// The text of everything a search reports over the protocol.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"
#include "nnue/nnue.h"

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

// The "info string" lines that say which evaluation a search or `eval` uses;
// five ERROR lines when the network asked for is not the loaded one.
std::vector<std::string> format_network_status(const Eval::NNUE::NetworkStatus& status);
// Writes them, each under the output lock.
void print_network_status(const Eval::NNUE::NetworkStatus& status);

// "<move>: <count>", a root move's line of a perft.
std::string format_perft_move(Move move, uint64_t count, bool chess960);
