// One self-play game inside a process whose engine is set up for it: a
// single search thread, the chosen evaluation, no contempt. Every move is
// the best move of a fresh search to a fixed node limit.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/training_record.h"
#include "datagen/game_recorder.h"
#include "position/position.h"

namespace Training {

struct SelfPlaySettings {
    uint64_t nodes = 5000;
    // The engine's default evaluation (the network, chosen position by
    // position against the classical one) or the classical one alone.
    bool useNetwork = true;
    std::string evalFile;    // network for useNetwork; empty: the built-in one
    int randomPlies = 4;     // up to this many random moves after the opening ...
    int maxStartScore = 400; // ... redrawn while they leave |score| above this
    int maxPlies = 400;      // a game still running here is a draw
    AdjudicationSettings adjudication;
};

// Can the position, searched to `best` with `score` (side to move's view),
// teach the evaluation: not in check, a quiet best move (no capture, no
// promotion) and a score that is an evaluation rather than a found mate.
bool is_recordable(const Position& pos, Move best, Value score);

// Makes the engine of this process ready for self-play (see above). Call
// once. False if the network asked for did not load.
bool setup_self_play_engine(int argc, char* argv[], const SelfPlaySettings& settings);

struct SelfPlayGame {
    std::vector<TrainingRecord> records; // results filled in
    int whiteResult = 0;                 // 1 white won, 0 draw, -1 black won
    int plies = 0;
};

// Plays one game from `openingFen` plus random plies drawn from `rng`.
SelfPlayGame play_game(const std::string& openingFen, const SelfPlaySettings& settings, std::mt19937_64& rng);

} // namespace Training
