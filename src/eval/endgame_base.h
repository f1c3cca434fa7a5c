// Endgame function objects: an exact value or a scale factor for one material
// configuration, made for a given strong side. The functions themselves are in
// eval/endgames.h.
#pragma once

#include <type_traits>

#include "core/types.h"

class Position;

namespace Eval {

// Scale applied to the strong side's endgame score, out of ScaleNormal.
enum ScaleFactor : int { ScaleDraw = 0, ScaleNormal = 64, ScaleMax = 128, ScaleNone = 255 };

enum EndgameCode : int {
    EvaluationFunctions,
    KNNK,
    KNNKP,
    LoneKing,
    KBNK,
    KPK,
    KRKP,
    KRKB,
    KRKN,
    KQKP,
    KQKR,

    ScalingFunctions,
    BishopPawns,
    QueenVsRookPawns,
    KRPKR,
    KRPKB,
    KRPPKRP,
    PawnsOnly,
    KBPKB,
    KBPPKB,
    KBPKN,
    PawnVsPawn,
};

template <EndgameCode C>
using EndgameResult = std::conditional_t<(C < ScalingFunctions), Value, ScaleFactor>;

template <typename T>
struct EndgameBase {
    explicit EndgameBase(Color strong) : strongSide(strong), weakSide(~strong) {}
    virtual ~EndgameBase() = default;
    virtual T operator()(const Position& pos) const = 0;

    const Color strongSide, weakSide;
};

template <EndgameCode C, typename T = EndgameResult<C>>
struct Endgame : EndgameBase<T> {
    explicit Endgame(Color strong) : EndgameBase<T>(strong) {}
    T operator()(const Position& pos) const override;
};

} // namespace Eval
