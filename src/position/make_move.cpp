// Making and unmaking moves: every redundant representation, key and counter
// is updated incrementally; nothing here allocates or loops over the board.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "position/position.h"
#include "position/position_owner.h"

namespace {

// Fields declared before positionKey are copied by a real move, which works out the rest itself. A
// null move copies everything before accumulator, including the key it then adjusts. Moving a
// field across either boundary changes whether it carries over.
constexpr size_t CopiedByMove = offsetof(PositionState, positionKey);
constexpr size_t CopiedByNullMove = offsetof(PositionState, accumulator);

template <Color Us>
constexpr Square castle_king_target(bool kingSide) {
    return relative_square(Us, kingSide ? SqG1 : SqC1);
}

template <Color Us>
constexpr Square castle_rook_target(bool kingSide) {
    return relative_square(Us, kingSide ? SqF1 : SqD1);
}

} // namespace

// Picks the side once, so that the colour is a compile-time constant in the body. ns must be a
// different object from the current state and stay alive until the move is taken back, because
// current points at it.
void Position::make_move(Move m, PositionState& ns, bool givesCheck) {
    if (toMove == White)
        make_move_for<White>(m, ns, givesCheck);
    else
        make_move_for<Black>(m, ns, givesCheck);
}

template <Color Us>
void Position::make_move_for(Move m, PositionState& ns, bool givesCheck) {
    constexpr Color Them = ~Us;
    if (ownerThread)
        ownerThread->count_node();

    std::memcpy(static_cast<void*>(&ns), current, CopiedByMove);
    Key key = current->positionKey ^ ZobristSide;
    ns.prior = current;
    current = &ns;
    ++plyCount;
    ++ns.halfmoveClock;
    ++ns.pliesSinceNull;
    ns.accumulator.status[White] = ns.accumulator.status[Black] = Empty;
    ns.dirty.count = 1;

    const MoveKind kind = move_kind(m);
    const Square from = move_from(m);
    Square to = move_to(m);
    const Piece pc = piece_on(from);
    Piece captured = kind == EnPassantMove ? make_piece(Them, Pawn) : piece_on(to);

    if (kind == CastlingMove) {
        const bool kingSide = to > from;
        const Square kingTarget = castle_king_target<Us>(kingSide);
        const Square rookTarget = castle_rook_target<Us>(kingSide);
        const Piece rook = make_piece(Us, Rook);
        if (nnueEnabled) {
            ns.dirty.count = 2;
            ns.dirty.set(0, pc, from, kingTarget);
            ns.dirty.set(1, rook, to, rookTarget);
        }
        // Both pieces are lifted before either is placed: in Chess960 a
        // target may be the other piece's start square.
        lift_piece(from);
        lift_piece(to);
        place_piece(pc, kingTarget);
        place_piece(rook, rookTarget);
        key ^= ZobristPieceSquare[rook][to] ^ ZobristPieceSquare[rook][rookTarget];
        to = kingTarget;
        captured = NoPiece;
    }

    if (captured) {
        Square captureSquare = to;
        if (type_of(captured) == Pawn) {
            if (kind == EnPassantMove)
                captureSquare -= pawn_push(Us);
            ns.pawnHash ^= ZobristPieceSquare[captured][captureSquare];
        } else
            ns.pieceMaterial[Them] -= PieceWorth[Mg][captured];

        if (nnueEnabled) {
            ns.dirty.count = 2;
            ns.dirty.set(1, captured, captureSquare, NoSquare);
        }
        lift_piece(captureSquare);
        key ^= ZobristPieceSquare[captured][captureSquare];
        ns.materialHash ^= ZobristPieceSquare[captured][countOf[captured]];
        if (ownerThread)
            __builtin_prefetch(ownerThread->material_slots.slot(ns.materialHash));
        ns.halfmoveClock = 0;
    }

    key ^= ZobristPieceSquare[pc][from] ^ ZobristPieceSquare[pc][to];

    if (ns.enPassant != NoSquare) {
        key ^= ZobristEnPassantFile[file_of(ns.enPassant)];
        ns.enPassant = NoSquare;
    }

    if (ns.castleRights && (rightsLostOnSquare[from] | rightsLostOnSquare[to])) {
        key ^= ZobristCastling[ns.castleRights];
        ns.castleRights &= ~(rightsLostOnSquare[from] | rightsLostOnSquare[to]);
        key ^= ZobristCastling[ns.castleRights];
    }

    if (kind != CastlingMove) {
        if (nnueEnabled)
            ns.dirty.set(0, pc, from, to);
        move_piece(from, to);
    }

    if (type_of(pc) == Pawn) {
        if (int(to) - int(from) == 2 * int(pawn_push(Us))) {
            // The en-passant square is recorded only when an enemy pawn could
            // capture onto it; legality is left to is_legal.
            const Square passed = to - pawn_push(Us);
            if (PawnAttackSet[Us][passed] & pieces(Them, Pawn)) {
                ns.enPassant = passed;
                key ^= ZobristEnPassantFile[file_of(passed)];
            }
        } else if (kind == PromotionMove) {
            const Piece promoted = make_piece(Us, promotion_type(m));
            lift_piece(to);
            place_piece(promoted, to);
            if (nnueEnabled) {
                const int n = ns.dirty.count;
                ns.dirty.to[0] = NoSquare;
                ns.dirty.set(n, promoted, NoSquare, to);
                ns.dirty.count = n + 1;
            }
            key ^= ZobristPieceSquare[pc][to] ^ ZobristPieceSquare[promoted][to];
            ns.pawnHash ^= ZobristPieceSquare[pc][to];
            ns.materialHash ^=
                ZobristPieceSquare[promoted][countOf[promoted] - 1] ^ ZobristPieceSquare[pc][countOf[pc]];
            ns.pieceMaterial[Us] += PieceWorth[Mg][promoted];
        }
        ns.pawnHash ^= ZobristPieceSquare[pc][from] ^ ZobristPieceSquare[pc][to];
        ns.halfmoveClock = 0;
    }

    // A new pawn skeleton: its pawn-table entry is fetched while the search
    // goes on with the move, as the material entry is above.
    if (ownerThread && ns.pawnHash != ns.prior->pawnHash)
        __builtin_prefetch(ownerThread->pawn_slots.slot(ns.pawnHash));

    ns.captured = captured;
    ns.positionKey = key;
    ns.checkers = givesCheck ? attackers_of(king_square(Them)) & pieces(Us) : 0;
    toMove = Them;
    refresh_check_data(ns);

    // Repetition distance: only positions with the same side to move since the
    // last irreversible or null move can repeat.
    ns.repetitionPly = 0;
    const int reach = std::min(ns.halfmoveClock, ns.pliesSinceNull);
    if (reach >= 4) {
        const PositionState* earlier = ns.prior->prior;
        for (int i = 4; i <= reach; i += 2) {
            earlier = earlier->prior->prior;
            if (earlier->positionKey == key) {
                ns.repetitionPly = earlier->repetitionPly ? -i : i;
                break;
            }
        }
    }
}

void Position::unmake_move(Move m) {
    toMove = ~toMove;
    const Color us = toMove;
    const MoveKind kind = move_kind(m);
    const Square from = move_from(m);
    const Square to = move_to(m);

    if (kind == PromotionMove) {
        lift_piece(to);
        place_piece(make_piece(us, Pawn), to);
    }

    if (kind == CastlingMove) {
        const bool kingSide = to > from;
        const Square kingTarget = relative_square(us, kingSide ? SqG1 : SqC1);
        const Square rookTarget = relative_square(us, kingSide ? SqF1 : SqD1);
        // Both pieces leave before either lands, as in make_move_for. Here to is still the rook's
        // start square, as coded in the move.
        lift_piece(kingTarget);
        lift_piece(rookTarget);
        place_piece(make_piece(us, King), from);
        place_piece(make_piece(us, Rook), to);
    } else {
        move_piece(to, from);
        if (const Piece captured = current->captured)
            place_piece(captured, kind == EnPassantMove ? to - pawn_push(us) : to);
    }

    // The key, the rights and counters such as halfmoveClock need no undoing: the prior state
    // still holds them.
    current = current->prior;
    --plyCount;
}

// Passes the turn without moving a piece. plyCount stays as it is, and unmake_null_move matches
// that by not touching it.
void Position::make_null_move(PositionState& ns) {
    std::memcpy(static_cast<void*>(&ns), current, CopiedByNullMove);
    ns.prior = current;
    current = &ns;
    ns.dirty.count = 0;
    ns.dirty.piece[0] = NoPiece;
    ns.accumulator.status[White] = ns.accumulator.status[Black] = Empty;

    if (ns.enPassant != NoSquare) {
        ns.positionKey ^= ZobristEnPassantFile[file_of(ns.enPassant)];
        ns.enPassant = NoSquare;
    }
    ns.positionKey ^= ZobristSide;

    ++ns.halfmoveClock;
    // Zero keeps the repetition scans from looking back past the null move, as they take the
    // smaller of this and halfmoveClock.
    ns.pliesSinceNull = 0;
    toMove = ~toMove;
    refresh_check_data(ns);
    ns.repetitionPly = 0;
}

void Position::unmake_null_move() {
    current = current->prior;
    toMove = ~toMove;
}
