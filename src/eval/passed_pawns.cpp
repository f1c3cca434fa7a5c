// Passed pawns: rank bonus, king proximity to the path and how freely the
// pawn can advance.
#include <algorithm>

#include "eval/classical_evaluator.h"
#include "eval/masks.h"
#include "position/position.h"

namespace Eval {

namespace {

constexpr Score PassedRankBonus[8] = {
    ZeroScore,          pack_score(7, 27),    pack_score(16, 32),   pack_score(17, 40),
    pack_score(64, 71), pack_score(170, 174), pack_score(278, 262), ZeroScore};
constexpr Score PassedFilePenalty = pack_score(11, 8);

} // namespace

template <Color Us>
Score ClassicalEvaluator::passed() const {
    constexpr Color Them = ~Us;
    constexpr BoardStep Up = pawn_push(Us);
    const Square ourKing = pos.king_square(Us);
    const Square theirKing = pos.king_square(Them);

    // A passer blocked by an enemy pawn only counts while a neighbour can
    // advance beside it and so threaten to free it.
    Bitboard candidates = pawns.passed_pawns(Us);
    const Bitboard blockedPassers = candidates & shift_down<Us>(pos.pieces(Them, Pawn));
    if (blockedPassers) {
        const Bitboard helpers = shift_up<Us>(pos.pieces(Us, Pawn)) & ~pos.pieces(Them)
                                 & (~doubleAttackMap[Them] | attackMap[Us][AllPieces]);
        candidates &= ~blockedPassers | shift<West>(helpers) | shift<East>(helpers);
    }

    Score score = ZeroScore;
    while (candidates) {
        const Square s = pop_lsb(candidates);
        const int r = relative_rank(Us, s);
        Score bonus = PassedRankBonus[r];

        if (r >= Rank4) {
            const int w = 5 * r - 13;
            const Square block = s + Up;

            bonus += pack_score(
                0, (std::min(distance(theirKing, block), 5) * 19 / 4 - std::min(distance(ourKing, block), 5) * 2) * w);
            if (r != Rank7)
                bonus -= pack_score(0, std::min(distance(ourKing, block + Up), 5) * w);

            if (pos.is_empty(block)) {
                const Bitboard toQueen = forward_file(Us, s);
                Bitboard unsafe = passed_pawn_span(Us, s);
                // Heavy pieces behind the pawn on its file: ours push it,
                // theirs make every path square contested.
                const Bitboard behind = forward_file(Them, s) & pos.pieces(Rook, Queen);
                if (!(pos.pieces(Them) & behind))
                    unsafe &= attackMap[Them][AllPieces] | pos.pieces(Them);

                int k = !unsafe                            ? 36
                        : !(unsafe & ~attackMap[Us][Pawn]) ? 30
                        : !(unsafe & toQueen)              ? 17
                        : !(unsafe & square_bb(block))     ? 7
                                                           : 0;
                if ((pos.pieces(Us) & behind) || (attackMap[Us][AllPieces] & square_bb(block)))
                    k += 5;
                bonus += pack_score(k * w, k * w);
            }
        }
        score += bonus - PassedFilePenalty * edge_distance(file_of(s));
    }
    return score;
}

template Score ClassicalEvaluator::passed<White>() const;
template Score ClassicalEvaluator::passed<Black>() const;

} // namespace Eval
