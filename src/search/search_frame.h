// What the search keeps per ply. The node at ply p uses frame p and reads
// frames p - 7 .. p + 2, so the thread's frame array has a margin on both ends.
#pragma once

#include "core/types.h"

struct PieceToTable;

struct SearchFrame {
    Move* pv_line;            // where a PV node writes its variation (NoMove-terminated)
    PieceToTable* cont_table; // continuation table selected by the move made from here
    int ply;
    Move current_move;  // NullMove during a null-move search
    Move excluded_move; // left out by a singular verification search
    Move killers[2];
    Value static_eval; // NoValue when in check
    int stat_score;    // history score of the move searched, for the child's reductions
    int move_count;
    int pv_distance; // 0 at PV nodes; grows with the move number along the path
    bool in_check;
    bool tt_pv;
    bool tt_hit;
};

// Frames before the root (continuation tables reach back six plies) and after
// the deepest ply a node may touch.
constexpr int FramesBeforeRoot = 7;
constexpr int FrameCount = MaxPly + 10;
