// The board: placement kept as mailbox, bitboards and counts, castling tables,
// side to move, the running piece-square score, and a pointer to the current
// PositionState, which holds what changes from ply to ply and links back to
// the previous ply's record.
#pragma once

#include <iosfwd>
#include <string>

#include "core/bitboard.h"
#include "core/types.h"
#include "position/network_records.h"
#include "position/piece_square_table.h"

struct PositionOwner;

// Move making records DirtyPieces only while the network is in use. Written
// when the network is (re)initialised, never during a search.
extern bool nnueEnabled;

// ---- Zobrist and cuckoo tables (filled by init_position_tables) ----

extern Key ZobristPieceSquare[PieceCount][SquareCount];
extern Key ZobristEnPassantFile[8];
extern Key ZobristCastling[CastleRightsCount];
extern Key ZobristSide;
extern Key ZobristNoPawns;

// Reversible non-pawn moves keyed by the key difference they cause (including
// the side key); empty slots hold key 0 and move NoMove.
constexpr int CuckooSize = 8192;
extern Key CuckooKeys[CuckooSize];
extern Move CuckooMoves[CuckooSize];
constexpr int cuckoo_first_slot(Key k) { return int(k & 0x1FFF); }
constexpr int cuckoo_second_slot(Key k) { return int((k >> 16) & 0x1FFF); }

// Fills the Zobrist and cuckoo tables; runs at start-up after init_bitboards.
void init_position_tables();

// The initial position of standard chess.
inline constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// One record per ply. The leading group (pawnHash .. enPassant) is copied by
// make_move; the rest is recomputed.
struct alignas(64) PositionState {
    Key pawnHash;
    Key materialHash;
    Value pieceMaterial[ColorCount];
    CastleRights castleRights;
    int halfmoveClock;
    int pliesSinceNull;
    Square enPassant;

    Key positionKey;
    Bitboard checkers;
    Piece captured;
    PositionState* prior;
    Bitboard kingBlockers[ColorCount];
    Bitboard pinningSliders[ColorCount];
    Bitboard checkingSquares[PieceTypeCount];
    // Distance to the earlier occurrence of this position (negative when that
    // occurrence was itself a repetition), 0 if none within reach.
    int repetitionPly;
    Accumulator accumulator;
    DirtyPieces dirty;
};
static_assert(alignof(PositionState) == 64);

class Position {
public:
    Position() = default;
    // The state chain may point into this object (en-passant predecessor), so
    // a position is never copied; set a new one from to_fen() instead.
    Position(const Position&) = delete;
    Position& operator=(const Position&) = delete;

    // ---- Setting up ----

    // Replaces the position; `state` becomes the current record and must stay
    // alive while the position uses it. Any text is read without touching
    // memory outside the tables, but only text accepted by fen_problem()
    // (position/fen_check.h) gives a position that may be searched. The
    // thread, if any, counts the moves made and supplies evaluation caches.
    Position& set_from_fen(const std::string& fen, bool chess960, PositionState& state, PositionOwner* thread);
    // Bare position with a given material, such as "KBPKN" (strong side first).
    Position& set_from_code(const std::string& code, Color strongColor, PositionState& state);
    std::string to_fen() const;
    // Replaces the position by its colour-mirrored twin.
    void mirror_colors();
    // Recomputes keys, material sums, checkers and check data of s from the board.
    void refresh_state(PositionState& s) const;
    // Recomputes kingBlockers, pinningSliders and checkingSquares of s.
    void refresh_check_data(PositionState& s) const;

    // ---- Board ----

    Piece piece_on(Square s) const { return mailbox[s]; }
    // The 64 squares, a1 first; valid while the position lives.
    const Piece* squares() const { return mailbox; }
    bool is_empty(Square s) const { return mailbox[s] == NoPiece; }
    Bitboard pieces() const { return piecesByType[AllPieces]; }
    Bitboard pieces(PieceType pt) const { return piecesByType[pt]; }
    Bitboard pieces(PieceType a, PieceType b) const { return piecesByType[a] | piecesByType[b]; }
    Bitboard pieces(Color c) const { return piecesByColor[c]; }
    Bitboard pieces(Color c, PieceType pt) const { return piecesByColor[c] & piecesByType[pt]; }
    Bitboard pieces(Color c, PieceType a, PieceType b) const { return piecesByColor[c] & pieces(a, b); }
    int count(Piece pc) const { return countOf[pc]; }
    int count(Color c, PieceType pt) const { return countOf[make_piece(c, pt)]; }
    // All pieces of a colour, king included.
    int count(Color c) const { return countOf[c * 8]; }
    int count_all() const { return countOf[0] + countOf[8]; }
    Square king_square(Color c) const { return lsb(pieces(c, King)); }
    Score psq_score() const { return psqScore; }

    // ---- Castling ----

    CastleRights castle_rights() const { return current->castleRights; }
    bool can_castle(CastleRights r) const { return current->castleRights & r; }
    // True when a square the right needs empty is occupied.
    bool castling_blocked(CastleRights r) const { return pieces() & castleClearPath[r]; }
    Square castle_rook_square(CastleRights r) const { return castleRookSquare[r]; }

    // ---- Game and state ----

    Color side_to_move() const { return toMove; }
    int game_ply() const { return plyCount; }
    bool is_chess960() const { return isChess960; }
    PositionOwner* owner_thread() const { return ownerThread; }
    // A position that outlives its thread (the pool was rebuilt) takes the new one.
    void set_owner_thread(PositionOwner* thread) { ownerThread = thread; }
    PositionState* state() const { return current; }
    int halfmove_clock() const { return current->halfmoveClock; }
    int plies_since_null() const { return current->pliesSinceNull; }
    Square en_passant() const { return current->enPassant; }
    Bitboard checkers() const { return current->checkers; }
    Piece captured() const { return current->captured; }
    Bitboard king_blockers(Color c) const { return current->kingBlockers[c]; }
    Bitboard pinning_sliders(Color c) const { return current->pinningSliders[c]; }
    Bitboard checking_squares(PieceType pt) const { return current->checkingSquares[pt]; }
    Key position_key() const { return current->positionKey; }
    Key pawn_hash() const { return current->pawnHash; }
    Key material_hash() const { return current->materialHash; }
    Value piece_material(Color c) const { return current->pieceMaterial[c]; }
    Value piece_material() const { return current->pieceMaterial[White] + current->pieceMaterial[Black]; }
    int repetition_ply() const { return current->repetitionPly; }
    // Key for the transposition table: positionKey, varied every 8 plies once
    // the halfmove clock reaches 14 so that entries near the fifty-move limit
    // are kept apart.
    Key hash_key() const;

    // ---- Attacks ----

    // Pieces of both colours attacking s under occupancy occ.
    Bitboard attackers_of(Square s, Bitboard occ) const;
    Bitboard attackers_of(Square s) const { return attackers_of(s, pieces()); }
    // Pieces that are the only piece between s and one of `sliders` aiming at
    // s; those sliders whose single blocker has the colour of the piece on s
    // are added to `pinners`.
    Bitboard slider_blockers(Bitboard sliders, Square s, Bitboard& pinners) const;

    // ---- Moves ----

    Piece moved_piece(Move m) const { return mailbox[move_from(m)]; }
    bool is_capture(Move m) const {
        return (!is_empty(move_to(m)) && move_kind(m) != CastlingMove) || move_kind(m) == EnPassantMove;
    }
    bool is_capture_or_promotion(Move m) const {
        return move_kind(m) == NormalMove ? !is_empty(move_to(m)) : move_kind(m) != CastlingMove;
    }
    // For a pseudo-legal move: does it leave the own king safe.
    bool is_legal(Move m) const;
    // For a pseudo-legal move.
    bool move_gives_check(Move m) const;
    // Key after a simple move, for prefetching; ignores castling, en passant,
    // promotion and the castling and en-passant keys.
    Key key_after_move(Move m) const;
    // hash_key() after such a move: with the fifty-move part of the key, for
    // the count the move leaves (zero after a capture or a pawn move).
    Key hash_key_after_move(Move m) const;

    // m must be pseudo-legal and legal, givesCheck == move_gives_check(m).
    // ns must stay alive and unchanged until the matching unmake_move.
    void make_move(Move m, PositionState& ns, bool givesCheck);
    void make_move(Move m, PositionState& ns) { make_move(m, ns, move_gives_check(m)); }
    void unmake_move(Move m);
    // Only when the side to move is not in check.
    void make_null_move(PositionState& ns);
    void unmake_null_move();

    // ---- Exchange and repetitions ----

    // Does m win at least `threshold` in a static exchange on its destination.
    bool exchange_at_least(Move m, int threshold) const;
    // Can the side to move repeat an earlier position with one move.
    bool upcoming_repetition(int ply) const;

    // ---- Placement primitives ----

    void place_piece(Piece pc, Square s);
    void lift_piece(Square s);
    void grant_castling(Color c, Square rookSquare);

    // Board display of the `d` command (no final newline).
    friend std::ostream& operator<<(std::ostream& os, const Position& pos);

private:
    // The rarer cases of the queries above, out of line: king moves, en
    // passant and castling for legality; promotions, en passant and castling
    // for the checks beyond the direct and the discovered ones.
    bool is_legal_special(Move m) const;
    bool gives_check_special(Move m) const;
    // The exchange once neither side can stop at the first capture.
    bool exchange_sequence_at_least(Square from, Square to, int swap) const;

    template <Color Us>
    void make_move_for(Move m, PositionState& ns, bool givesCheck);
    void move_piece(Square from, Square to);
    void set_en_passant_predecessor(Square doubleSteppedPawn);

    Piece mailbox[SquareCount];
    Bitboard piecesByType[PieceTypeCount];
    Bitboard piecesByColor[ColorCount];
    int countOf[PieceCount];
    CastleRights rightsLostOnSquare[SquareCount];
    Square castleRookSquare[CastleRightsCount];
    Bitboard castleClearPath[CastleRightsCount];
    int plyCount;
    Color toMove;
    Score psqScore;
    PositionOwner* ownerThread;
    PositionState* current;
    bool isChess960;
    // Stands for the position before the enemy's double step when a FEN names
    // an en-passant square; the root record's prior points here.
    PositionState enPassantPredecessor;
};

inline Key fifty_key_adjust(int n) { return Key(n) * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL; }

// The hash key of a position key at a fifty-move count: past 13 plies the
// count, in steps of 8, is part of it.
inline Key with_fifty_part(Key key, int clock) { return clock < 14 ? key : key ^ fifty_key_adjust((clock - 14) / 8); }

inline Key Position::hash_key() const { return with_fifty_part(current->positionKey, current->halfmoveClock); }

inline Bitboard Position::attackers_of(Square s, Bitboard occ) const {
    return (PawnAttackSet[Black][s] & pieces(White, Pawn)) | (PawnAttackSet[White][s] & pieces(Black, Pawn))
           | (StepAttacks[Knight][s] & pieces(Knight)) | (attacks_of<Rook>(s, occ) & pieces(Rook, Queen))
           | (attacks_of<Bishop>(s, occ) & pieces(Bishop, Queen)) | (StepAttacks[King][s] & pieces(King));
}

// The common cases inline: most moves are neither king moves nor special,
// most captures are decided by their first exchange.
inline bool Position::is_legal(Move m) const {
    const Square from = move_from(m);
    const Square king = king_square(toMove);
    if (move_kind(m) == EnPassantMove || move_kind(m) == CastlingMove || from == king)
        return is_legal_special(m);
    return !(current->kingBlockers[toMove] & square_bb(from)) || aligned(from, move_to(m), king);
}

inline bool Position::move_gives_check(Move m) const {
    const Square from = move_from(m), to = move_to(m);
    if (current->checkingSquares[type_of(piece_on(from))] & square_bb(to))
        return true;
    if ((current->kingBlockers[~toMove] & square_bb(from)) && !aligned(from, to, king_square(~toMove)))
        return true;
    return move_kind(m) != NormalMove && gives_check_special(m);
}

inline bool Position::exchange_at_least(Move m, int threshold) const {
    if (move_kind(m) != NormalMove)
        return 0 >= threshold;
    const Square from = move_from(m), to = move_to(m);
    int swap = PieceWorth[Mg][piece_on(to)] - threshold;
    if (swap < 0)
        return false;
    swap = PieceWorth[Mg][piece_on(from)] - swap;
    if (swap <= 0)
        return true;
    return exchange_sequence_at_least(from, to, swap);
}

inline Key Position::key_after_move(Move m) const {
    const Square from = move_from(m), to = move_to(m);
    const Piece pc = piece_on(from);
    Key key = current->positionKey ^ ZobristSide ^ ZobristPieceSquare[pc][to] ^ ZobristPieceSquare[pc][from];
    if (const Piece captured = piece_on(to))
        key ^= ZobristPieceSquare[captured][to];
    return key;
}

inline Key Position::hash_key_after_move(Move m) const {
    const bool resets = piece_on(move_to(m)) != NoPiece || type_of(piece_on(move_from(m))) == Pawn;
    return with_fifty_part(key_after_move(m), resets ? 0 : current->halfmoveClock + 1);
}

inline void Position::place_piece(Piece pc, Square s) {
    mailbox[s] = pc;
    piecesByType[AllPieces] |= piecesByType[type_of(pc)] |= square_bb(s);
    piecesByColor[color_of(pc)] |= square_bb(s);
    ++countOf[pc];
    ++countOf[make_piece(color_of(pc), AllPieces)];
    psqScore += PieceSquareTable[pc][s];
}

inline void Position::lift_piece(Square s) {
    const Piece pc = mailbox[s];
    piecesByType[AllPieces] ^= square_bb(s);
    piecesByType[type_of(pc)] ^= square_bb(s);
    piecesByColor[color_of(pc)] ^= square_bb(s);
    mailbox[s] = NoPiece;
    --countOf[pc];
    --countOf[make_piece(color_of(pc), AllPieces)];
    psqScore -= PieceSquareTable[pc][s];
}

inline void Position::move_piece(Square from, Square to) {
    const Piece pc = mailbox[from];
    const Bitboard fromTo = square_bb(from) | square_bb(to);
    piecesByType[AllPieces] ^= fromTo;
    piecesByType[type_of(pc)] ^= fromTo;
    piecesByColor[color_of(pc)] ^= fromTo;
    mailbox[from] = NoPiece;
    mailbox[to] = pc;
    psqScore += PieceSquareTable[pc][to] - PieceSquareTable[pc][from];
}
