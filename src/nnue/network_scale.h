// How the evaluation turns the network's output into a value: scaled up with
// the material on the board, down with the fifty-move count, plus a tempo.
// The trainer fits the network through the same transform.
#pragma once

namespace Eval {

constexpr int NetworkTempo = 28;
// The scale grows from 641/1024 with the material left: 252 per pawn and the
// non-pawn material, per 32.
constexpr int NetworkScaleBase = 641;
constexpr int NetworkScalePawnWeight = 252;
constexpr int NetworkScaleRule50Step = 4;

// The factor (per 1024) applied to the network's output.
constexpr int network_scale(int nonPawnMaterial, int pawns, int halfmoveClock) {
    return (nonPawnMaterial + NetworkScalePawnWeight * pawns) / 32 + NetworkScaleBase
           - NetworkScaleRule50Step * halfmoveClock;
}

} // namespace Eval
