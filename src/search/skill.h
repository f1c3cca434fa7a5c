// The strength handicap: below level 20 the engine searches several lines and
// picks a weaker one at random, the more often the lower the level.
#pragma once

#include <cstdint>

#include "core/random.h"
#include "core/types.h"
#include "search/root_move.h"

constexpr int NoHandicapLevel = 20;

struct Handicap {
    int level = NoHandicapLevel;
    Move chosen = NoMove;

    bool enabled() const { return level < NoHandicapLevel; }
    bool time_to_pick(int depth) const { return depth == level + 1; }
};

// The level as a real number: from UCI_Elo with UCI_LimitStrength, else Skill Level.
double handicap_float_level(bool limitStrength, double elo, double skillLevel);

// Rounds the level up with probability equal to its fraction, using one
// draw r of a generator.
int handicap_int_level(double floatLevel, uint64_t r);

// Picks among the first multiPV (sorted) root moves, pushing weaker moves up
// by a random amount that grows as the level falls. Stores and returns the move.
Move handicap_pick(Handicap& handicap, const RootMoves& rootMoves, std::size_t multiPV);
