// Small value rules of the node search: mate scores in the hash table, draw
// jitter, and the reduction and move-count tables.
#pragma once

#include "core/types.h"

struct PositionOwner;

// Mate and tablebase scores are stored relative to the node, so that the
// same entry is right at any distance from the root.
constexpr Value to_hash_value(Value v, int ply) {
    return v >= TbWinInMaxPlyValue ? v + ply : v <= -TbWinInMaxPlyValue ? v - ply : v;
}

// A mate that the fifty-move rule would overtake (its distance exceeds the
// plies left before the rule) is downgraded to the best non-mate score.
constexpr Value from_hash_value(Value v, int ply, int rule50) {
    if (v == NoValue)
        return NoValue;
    if (v >= TbWinInMaxPlyValue) {
        if (v >= MateInMaxPlyValue && MateValue - v > 99 - rule50)
            return Value(MateInMaxPlyValue - 1);
        return v - ply;
    }
    if (v <= -TbWinInMaxPlyValue) {
        if (v <= -MateInMaxPlyValue && MateValue + v > 99 - rule50)
            return Value(-MateInMaxPlyValue + 1);
        return v + ply;
    }
    return v;
}

// Draw scores vary by one with the node counter, so that threads do not all
// settle on the same repetition line.
Value jittered_draw(const PositionOwner* thread);

// Rebuilt whenever the number of threads changes: more threads reduce more.
void init_reductions(int threadCount);

int lmr_reduction(bool improving, Depth depth, int moveNumber);

constexpr int futility_move_limit(bool improving, Depth depth) { return (3 + depth * depth) / (2 - improving); }

constexpr int ReductionTableSize = 256;
extern int ReductionTable[ReductionTableSize];
