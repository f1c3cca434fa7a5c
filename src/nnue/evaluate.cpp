#include "nnue/evaluate.h"

#include <algorithm>
#include <cstdlib>

#include "eval/classical.h"
#include "nnue/evaluate_network.h"
#include "nnue/network_scale.h"
#include "position/position.h"
#include "position/position_owner.h"

namespace Eval {

namespace {

// psq beyond this share of (npm / 64 + 682) x (r50 + 16) is an imbalance the
// classical evaluation judges well.
constexpr int LargePsqBase = 682;
constexpr int SmallPsq = 31;
// A classical value this small (x16, against 176 x (r50 + 16)) after a large
// psq imbalance means the material is compensated: the network decides.
constexpr int CompensatedImbalance = 176;
// Endgames without much material or pawns stay classical.
constexpr int StrongClassicalMaterial = 2552;
constexpr int StrongClassicalPawns = 2;
// Node counts with none of these bits set pick the classical evaluation now
// and then, about one node in eight.
constexpr uint64_t LuckyNodeMask = 0xB;

constexpr Bitboard CornerSquares = 0x8100000000000081ULL;

struct CorneredBishop {
    Color side;
    Square bishop, pawn, escape;
};
constexpr CorneredBishop CorneredBishops[] = {
    {White, SqA1, SqB2, SqB3},
    {White, SqH1, SqG2, SqG3},
    {Black, SqA8, SqB7, SqB6},
    {Black, SqH8, SqG7, SqG6},
};
// The bishop can still get out through the escape square when it is empty.
constexpr int CorneredBishopOpen = 150;
constexpr int CorneredBishopClosed = 200;

// The fifty-move count as the scalings read it. Past 100 plies the game is
// drawn by rule anyway; a larger count (a FEN may give any) must not turn a
// factor negative and flip the sign of a value.
int rule50_count(const Position& pos) { return std::clamp(pos.halfmove_clock(), 0, 100); }

bool opposite_square_colors(Square s, Square t) { return (s + s / 8 + t + t / 8) & 1; }

bool opposite_bishops(const Position& pos) {
    return pos.count(White, Bishop) == 1 && pos.count(Black, Bishop) == 1
           && opposite_square_colors(lsb(pos.pieces(White, Bishop)), lsb(pos.pieces(Black, Bishop)));
}

// Network or classical for a position while the network is enabled.
int hybrid_value(const Position& pos) {
    const int psq = std::abs(score_eg(pos.psq_score()));
    const int npm = pos.piece_material();
    const int rs = rule50_count(pos) + 16;
    const int pawns = pos.count(White, Pawn) + pos.count(Black, Pawn);
    const bool lucky = (pos.owner_thread()->node_count.load(std::memory_order_relaxed) & LuckyNodeMask) == 0;
    const int imbalanceMargin = (npm / 64 + LargePsqBase) * rs;

    const bool largePsq = psq * 16 > imbalanceMargin;
    const bool classical = largePsq || (psq > SmallPsq && lucky);
    const bool strongClassical = npm < StrongClassicalMaterial && pawns < StrongClassicalPawns;

    int v = classical || strongClassical ? classical_value(pos) : adjusted_network_value(pos);

    // A large imbalance that the classical value finds balanced, or one in an
    // opposite-bishop position, is worth the network's second opinion.
    if (largePsq && !strongClassical) {
        if (std::abs(v) * 16 < CompensatedImbalance * rs)
            v = adjusted_network_value(pos);
        else if (opposite_bishops(pos) && std::abs(v) * 16 < imbalanceMargin && lucky)
            v = adjusted_network_value(pos);
    }
    return v;
}

} // namespace

Value cornered_bishop_correction(const Position& pos) {
    if (!(pos.pieces(Bishop) & CornerSquares))
        return Value(0);

    int correction = 0;
    for (const CorneredBishop& c : CorneredBishops)
        if (pos.piece_on(c.bishop) == make_piece(c.side, Bishop) && pos.piece_on(c.pawn) == make_piece(c.side, Pawn)) {
            const int penalty = pos.is_empty(c.escape) ? CorneredBishopOpen : CorneredBishopClosed;
            correction += c.side == White ? -penalty : penalty;
        }
    return Value(pos.side_to_move() == White ? correction : -correction);
}

Value adjusted_network_value(const Position& pos) {
    const int pawns = pos.count(White, Pawn) + pos.count(Black, Pawn);
    const int scale = network_scale(pos.piece_material(), pawns, rule50_count(pos));
    int v = NNUE::evaluate_network(pos) * scale / 1024 + NetworkTempo;
    if (pos.is_chess960())
        v += cornered_bishop_correction(pos);
    return Value(v);
}

Value evaluate(const Position& pos) {
    int v = nnueEnabled ? hybrid_value(pos) : int(classical_value(pos));

    // Fewer moves left before the fifty-move draw make any advantage less real.
    v = v * (100 - rule50_count(pos)) / 100;
    return Value(std::clamp(v, int(-TbWinInMaxPlyValue) + 1, int(TbWinInMaxPlyValue) - 1));
}

} // namespace Eval
