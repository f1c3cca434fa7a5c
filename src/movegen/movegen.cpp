// Pseudo-legal generation by kind, in the fixed emission order: pawn pushes,
// promotions, pawn captures and en passant, knights, bishops, rooks, queens,
// king and castling, each group by origin then destination, lowest first.
#include "movegen/movegen.h"

#include "core/bitboard.h"
#include "position/position.h"

namespace {

// Appends moves without ever writing at or past the limit: a position set
// from arbitrary text may have more pseudo-legal moves than a list holds.
struct MoveSink {
    ScoredMove* cursor;
    ScoredMove* const limit;

    void add(Move m) {
        if (cursor != limit)
            (cursor++)->move = m;
    }
    void add_all(Square from, Bitboard destinations) {
        while (destinations)
            add(make_move(from, pop_lsb(destinations)));
    }
};

template <GenKind K>
void add_promotions(MoveSink& out, Square from, Square to, Square enemyKing) {
    const bool knightChecks = StepAttacks[Knight][to] & square_bb(enemyKing);
    if constexpr (K == Captures) {
        out.add(make_move<PromotionMove>(from, to, Queen));
        if (knightChecks)
            out.add(make_move<PromotionMove>(from, to, Knight));
    } else if constexpr (K == Quiets) {
        out.add(make_move<PromotionMove>(from, to, Rook));
        out.add(make_move<PromotionMove>(from, to, Bishop));
        if (!knightChecks)
            out.add(make_move<PromotionMove>(from, to, Knight));
    } else {
        out.add(make_move<PromotionMove>(from, to, Queen));
        if (knightChecks)
            out.add(make_move<PromotionMove>(from, to, Knight));
        out.add(make_move<PromotionMove>(from, to, Rook));
        out.add(make_move<PromotionMove>(from, to, Bishop));
        if (!knightChecks)
            out.add(make_move<PromotionMove>(from, to, Knight));
    }
}

template <Color Us, GenKind K>
void add_pawn_moves(const Position& pos, MoveSink& out, Bitboard targets) {
    constexpr Color Them = ~Us;
    constexpr BoardStep Up = Us == White ? North : South;
    constexpr BoardStep FirstCapture = Us == White ? NorthEast : SouthWest;
    constexpr BoardStep SecondCapture = Us == White ? NorthWest : SouthEast;
    constexpr Bitboard OnRank7 = rank_bits(relative_rank(Us, Rank7));
    constexpr Bitboard OnRank3 = rank_bits(relative_rank(Us, Rank3));

    const Bitboard pawns = pos.pieces(Us, Pawn);
    const Bitboard promoting = pawns & OnRank7;
    const Bitboard others = pawns & ~OnRank7;
    const Bitboard empty = ~pos.pieces();
    const Bitboard enemies = K == Evasions ? pos.checkers() : pos.pieces(Them);

    if constexpr (K != Captures) {
        Bitboard single = shift<Up>(others) & empty;
        Bitboard twice = shift<Up>(single & OnRank3) & empty;
        if constexpr (K == Evasions) {
            single &= targets;
            twice &= targets;
        }
        if constexpr (K == QuietChecks) {
            // Direct checks, plus any step of a pawn that uncovers a check
            // (one off the enemy king's file cannot stay on the line).
            const Square enemyKing = pos.king_square(Them);
            const Bitboard uncovering = others & pos.king_blockers(Them) & ~file_bits(enemyKing);
            const Bitboard direct = PawnAttackSet[Them][enemyKing];
            const Bitboard uncoveredSingle = shift<Up>(uncovering);
            single &= direct | uncoveredSingle;
            twice &= direct | shift<Up>(uncoveredSingle);
        }
        while (single) {
            const Square to = pop_lsb(single);
            out.add(make_move(to - Up, to));
        }
        while (twice) {
            const Square to = pop_lsb(twice);
            out.add(make_move(to - Up - Up, to));
        }
    }

    if constexpr (K != QuietChecks) {
        if (promoting) {
            const Square enemyKing = pos.king_square(Them);
            Bitboard first = shift<FirstCapture>(promoting) & enemies;
            Bitboard second = shift<SecondCapture>(promoting) & enemies;
            Bitboard step = shift<Up>(promoting) & empty;
            if constexpr (K == Evasions)
                step &= targets;
            while (first) {
                const Square to = pop_lsb(first);
                add_promotions<K>(out, to - FirstCapture, to, enemyKing);
            }
            while (second) {
                const Square to = pop_lsb(second);
                add_promotions<K>(out, to - SecondCapture, to, enemyKing);
            }
            while (step) {
                const Square to = pop_lsb(step);
                add_promotions<K>(out, to - Up, to, enemyKing);
            }
        }
    }

    if constexpr (K == Captures || K == Evasions || K == NonEvasions) {
        Bitboard first = shift<FirstCapture>(others) & enemies;
        Bitboard second = shift<SecondCapture>(others) & enemies;
        while (first) {
            const Square to = pop_lsb(first);
            out.add(make_move(to - FirstCapture, to));
        }
        while (second) {
            const Square to = pop_lsb(second);
            out.add(make_move(to - SecondCapture, to));
        }

        const Square enPassant = pos.en_passant();
        if (enPassant != NoSquare) {
            // A check uncovered through the enemy pawn's start square is a
            // discovered check that the capture cannot cure.
            if (K == Evasions && (targets & square_bb(enPassant + Up)))
                return;
            for (Bitboard capturers = others & PawnAttackSet[Them][enPassant]; capturers;)
                out.add(make_move<EnPassantMove>(pop_lsb(capturers), enPassant));
        }
    }
}

template <Color Us, PieceType Pt, GenKind K>
void add_piece_moves(const Position& pos, MoveSink& out, Bitboard targets) {
    Bitboard movers = pos.pieces(Us, Pt);
    if constexpr (K == QuietChecks) {
        movers &= ~pos.king_blockers(~Us); // handled as uncovering candidates
        targets &= pos.checking_squares(Pt);
    }
    while (movers) {
        const Square from = pop_lsb(movers);
        out.add_all(from, attacks_of<Pt>(from, pos.pieces()) & targets);
    }
}

// kingMoves, if given, receives where the king's moves (castling included)
// begin: with K a kind other than Evasions they close the list.
template <Color Us, GenKind K>
ScoredMove* generate_for(const Position& pos, ScoredMove* list, ScoredMove* limit, ScoredMove** kingMoves = nullptr) {
    constexpr Color Them = ~Us;
    MoveSink out{list, limit};
    const Square king = pos.king_square(Us);
    Bitboard targets;

    if constexpr (K == Evasions) {
        out.add_all(king, StepAttacks[King][king] & ~pos.pieces(Us));
        if (more_than_one(pos.checkers()))
            return out.cursor;
        targets = BetweenSet[king][lsb(pos.checkers())];
    } else if constexpr (K == QuietChecks) {
        targets = ~pos.pieces();
        const Square enemyKing = pos.king_square(Them);
        for (Bitboard uncovering = pos.king_blockers(Them) & pos.pieces(Us) & ~pos.pieces(Pawn); uncovering;) {
            const Square from = pop_lsb(uncovering);
            const PieceType pt = type_of(pos.piece_on(from));
            Bitboard destinations = attacks_of(pt, from, pos.pieces()) & targets;
            if (pt == King)
                destinations &= ~StepAttacks[Queen][enemyKing];
            out.add_all(from, destinations);
        }
    } else if constexpr (K == Captures)
        targets = pos.pieces(Them);
    else if constexpr (K == Quiets)
        targets = ~pos.pieces();
    else
        targets = ~pos.pieces(Us);

    add_pawn_moves<Us, K>(pos, out, targets);
    add_piece_moves<Us, Knight, K>(pos, out, targets);
    add_piece_moves<Us, Bishop, K>(pos, out, targets);
    add_piece_moves<Us, Rook, K>(pos, out, targets);
    add_piece_moves<Us, Queen, K>(pos, out, targets);

    if constexpr (K == Captures || K == Quiets || K == NonEvasions) {
        if (kingMoves)
            *kingMoves = out.cursor;
        out.add_all(king, StepAttacks[King][king] & targets);
        if constexpr (K != Captures)
            for (CastleRights right : {Us & KingSide, Us & QueenSide})
                if (pos.can_castle(right) && !pos.castling_blocked(right))
                    out.add(make_move<CastlingMove>(king, pos.castle_rook_square(right)));
    }
    return out.cursor;
}

} // namespace

template <GenKind K>
ScoredMove* generate(const Position& pos, ScoredMove* list, ScoredMove* limit) {
    static_assert(K != Legal);
    return pos.side_to_move() == White ? generate_for<White, K>(pos, list, limit)
                                       : generate_for<Black, K>(pos, list, limit);
}

template ScoredMove* generate<Captures>(const Position&, ScoredMove*, ScoredMove*);
template ScoredMove* generate<Quiets>(const Position&, ScoredMove*, ScoredMove*);
template ScoredMove* generate<QuietChecks>(const Position&, ScoredMove*, ScoredMove*);
template ScoredMove* generate<Evasions>(const Position&, ScoredMove*, ScoredMove*);
template ScoredMove* generate<NonEvasions>(const Position&, ScoredMove*, ScoredMove*);

// Only three groups of moves can be illegal when the king is not in check:
// king moves, moves of pinned pieces and en passant; only those are tested.
// A failing move's slot is taken by the then-last move.
//
// Out of check, with no pinned piece and no en passant, only the king's
// moves at the end of the list need the test, so the scan starts there; it
// treats them exactly as a scan from the start would.
template <>
ScoredMove* generate<Legal>(const Position& pos, ScoredMove* list, ScoredMove* limit) {
    const Color us = pos.side_to_move();
    const Bitboard pinned = pos.king_blockers(us) & pos.pieces(us);
    const Square king = pos.king_square(us);
    ScoredMove* start = list;
    ScoredMove* end;
    if (pos.checkers())
        end = generate<Evasions>(pos, list, limit);
    else {
        ScoredMove* kingMoves = list;
        end = us == White ? generate_for<White, NonEvasions>(pos, list, limit, &kingMoves)
                          : generate_for<Black, NonEvasions>(pos, list, limit, &kingMoves);
        if (!pinned && pos.en_passant() == NoSquare)
            start = kingMoves;
    }

    for (ScoredMove* cursor = start; cursor != end;) {
        const Move m = cursor->move;
        const Square from = move_from(m);
        if (((pinned & square_bb(from)) || from == king || move_kind(m) == EnPassantMove) && !pos.is_legal(m))
            *cursor = *--end;
        else
            ++cursor;
    }
    return end;
}
