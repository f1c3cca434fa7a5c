// The piece-square table the position keeps its running score with: each
// piece's material value plus a bonus for its square, white's view (black
// entries are negated and mirrored). The evaluation fills it at start-up
// (eval/psqt.h), before any position is set up; read-only afterwards.
#pragma once

#include "core/types.h"

extern Score PieceSquareTable[PieceCount][SquareCount];
