// Material table: per material configuration, the game phase, the quadratic
// imbalance and the endgame knowledge that applies. Cached per thread.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "eval/endgame_base.h"
#include "eval/keyed_table.h"

class Position;

namespace Eval {

struct MaterialEntry {
    // Phase runs from 0 (pure endgame) to this value (full middlegame).
    static constexpr int PhaseMidgame = 128;

    Key key;
    const EndgameBase<Value>* valueFunction;
    // Meant for that colour as the stronger side.
    const EndgameBase<ScaleFactor>* scaleFunction[ColorCount];
    Score imbalance;
    int16_t phase;
    uint8_t defaultScale[ColorCount];

    bool has_value_function() const { return valueFunction != nullptr; }
    Value evaluate(const Position& pos) const { return (*valueFunction)(pos); }
    // Scale factor for the strong side c: the scaling function's verdict if it
    // decides, else the default.
    ScaleFactor scale_for(const Position& pos, Color c) const;
};
// Three pointers: 40 bytes with 64-bit pointers, 32 with the 32-bit ones of
// WebAssembly.
static_assert(sizeof(MaterialEntry) == (sizeof(void*) == 8 ? 40 : 32));

using MaterialTable = KeyedTable<MaterialEntry, 8192>;

// The calling thread's entry for the position's material, computed on a miss.
MaterialEntry* probe_material(const Position& pos);

} // namespace Eval
