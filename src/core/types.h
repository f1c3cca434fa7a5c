// Core value types shared by the whole engine. Every code below is fixed:
// tables elsewhere are indexed directly by these numbers.
#pragma once

#include <cstdint>

using Key = uint64_t;
using Bitboard = uint64_t;

constexpr int MaxMoves = 256;
constexpr int MaxPly = 246;

enum Color : int { White, Black, ColorCount = 2 };

constexpr Color operator~(Color c) { return Color(c ^ 1); }

enum PieceType : int { NoPieceType, AllPieces = 0, Pawn = 1, Knight, Bishop, Rook, Queen, King, PieceTypeCount = 8 };

// clang-format off
enum Piece : int {
    NoPiece,
    WhitePawn = 1, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing,
    BlackPawn = 9, BlackKnight, BlackBishop, BlackRook, BlackQueen, BlackKing,
    PieceCount = 16
};
// clang-format on

// FEN letter of each piece code; blanks at the unused codes.
constexpr const char* PieceChars = " PNBRQK  pnbrqk";

// clang-format off
enum Square : int {
    SqA1, SqB1, SqC1, SqD1, SqE1, SqF1, SqG1, SqH1,
    SqA2, SqB2, SqC2, SqD2, SqE2, SqF2, SqG2, SqH2,
    SqA3, SqB3, SqC3, SqD3, SqE3, SqF3, SqG3, SqH3,
    SqA4, SqB4, SqC4, SqD4, SqE4, SqF4, SqG4, SqH4,
    SqA5, SqB5, SqC5, SqD5, SqE5, SqF5, SqG5, SqH5,
    SqA6, SqB6, SqC6, SqD6, SqE6, SqF6, SqG6, SqH6,
    SqA7, SqB7, SqC7, SqD7, SqE7, SqF7, SqG7, SqH7,
    SqA8, SqB8, SqC8, SqD8, SqE8, SqF8, SqG8, SqH8,
    NoSquare,
    SquareCount = 64
};
// clang-format on

enum File : int { FileA, FileB, FileC, FileD, FileE, FileF, FileG, FileH };
enum Rank : int { Rank1, Rank2, Rank3, Rank4, Rank5, Rank6, Rank7, Rank8 };

enum BoardStep : int {
    North = 8,
    South = -8,
    East = 1,
    West = -1,
    NorthEast = 9,
    SouthEast = -7,
    SouthWest = -9,
    NorthWest = 7
};

// Castling rights: a 4-bit set. King side means the rook stands on a higher
// file than the king, which keeps the encoding valid in Chess960.
enum CastleRights : int {
    NoCastling = 0,
    WhiteKingSide = 1,
    WhiteQueenSide = 2,
    BlackKingSide = 4,
    BlackQueenSide = 8,
    KingSide = WhiteKingSide | BlackKingSide,
    QueenSide = WhiteQueenSide | BlackQueenSide,
    WhiteCastling = WhiteKingSide | WhiteQueenSide,
    BlackCastling = BlackKingSide | BlackQueenSide,
    AnyCastling = 15,
    CastleRightsCount = 16
};

// clang-format off
enum Value : int {
    DrawValue = 0,
    KnownWinValue = 10000,
    MateValue = 32000,
    InfiniteValue = 32001,
    NoValue = 32002,
    MateInMaxPlyValue = MateValue - MaxPly,
    TbWinInMaxPlyValue = MateInMaxPlyValue - MaxPly,

    PawnValueMg = 126, PawnValueEg = 208,
    KnightValueMg = 781, KnightValueEg = 854,
    BishopValueMg = 825, BishopValueEg = 915,
    RookValueMg = 1276, RookValueEg = 1380,
    QueenValueMg = 2538, QueenValueEg = 2682,
};
// clang-format on

static_assert(MateInMaxPlyValue == 31754 && TbWinInMaxPlyValue == 31508);

enum Phase : int { Mg, Eg, PhaseCount = 2 };

// 16-bit move: bits 0-5 destination, 6-11 origin, 12-13 promotion type - 2,
// 14-15 kind. Castling is coded as king takes own rook.
enum Move : int { NoMove = 0, NullMove = 65 };

enum MoveKind : int { NormalMove = 0, PromotionMove = 1 << 14, EnPassantMove = 2 << 14, CastlingMove = 3 << 14 };

using Depth = int;

constexpr Depth QsDepthChecks = 0;
constexpr Depth QsDepthNoChecks = -1;
constexpr Depth QsDepthRecaptures = -5;
constexpr Depth NoDepth = -6;
constexpr Depth DepthBias = -7;

// Middlegame and endgame values packed into one integer: eg in the high half,
// mg in the low half, so that both add and subtract in a single operation.
enum Score : int { ZeroScore = 0 };

#define QUILLON_ENABLE_INT_OPS(T)                                   \
    constexpr T operator+(T a, int b) { return T(int(a) + b); }     \
    constexpr T operator-(T a, int b) { return T(int(a) - b); }     \
    constexpr T operator-(T a) { return T(-int(a)); }               \
    inline T& operator+=(T& a, int b) { return a = T(int(a) + b); } \
    inline T& operator-=(T& a, int b) { return a = T(int(a) - b); } \
    inline T& operator++(T& a) { return a = T(int(a) + 1); }        \
    inline T& operator--(T& a) { return a = T(int(a) - 1); }

QUILLON_ENABLE_INT_OPS(Value)
QUILLON_ENABLE_INT_OPS(Square)
QUILLON_ENABLE_INT_OPS(File)
QUILLON_ENABLE_INT_OPS(Rank)
QUILLON_ENABLE_INT_OPS(PieceType)
QUILLON_ENABLE_INT_OPS(Piece)
#undef QUILLON_ENABLE_INT_OPS

constexpr Value operator+(Value a, Value b) { return Value(int(a) + int(b)); }
constexpr Value operator-(Value a, Value b) { return Value(int(a) - int(b)); }
inline Value& operator+=(Value& a, Value b) { return a = a + b; }
inline Value& operator-=(Value& a, Value b) { return a = a - b; }
constexpr Value operator*(int k, Value v) { return Value(k * int(v)); }
constexpr Value operator*(Value v, int k) { return Value(int(v) * k); }
constexpr Value operator/(Value v, int k) { return Value(int(v) / k); }

constexpr Square operator+(Square s, BoardStep d) { return Square(int(s) + int(d)); }
constexpr Square operator-(Square s, BoardStep d) { return Square(int(s) - int(d)); }
inline Square& operator+=(Square& s, BoardStep d) { return s = s + d; }
inline Square& operator-=(Square& s, BoardStep d) { return s = s - d; }

constexpr CastleRights operator|(CastleRights a, CastleRights b) { return CastleRights(int(a) | int(b)); }
constexpr CastleRights operator&(CastleRights a, CastleRights b) { return CastleRights(int(a) & int(b)); }
constexpr CastleRights operator&(Color c, CastleRights r) {
    return CastleRights((c == White ? WhiteCastling : BlackCastling) & r);
}
constexpr CastleRights operator~(CastleRights r) { return CastleRights(~int(r) & AnyCastling); }
inline CastleRights& operator|=(CastleRights& a, CastleRights b) { return a = a | b; }
inline CastleRights& operator&=(CastleRights& a, CastleRights b) { return a = a & b; }

// ---- Score packing ----

constexpr Score pack_score(int mg, int eg) { return Score(int(unsigned(eg) << 16) + mg); }

constexpr Value score_mg(Score s) { return Value(int16_t(uint16_t(unsigned(s)))); }

// Adding 0x8000 first undoes the borrow that a negative mg part took from
// the upper half.
constexpr Value score_eg(Score s) { return Value(int16_t(uint16_t(unsigned(int(s) + 0x8000) >> 16))); }

// The packed arithmetic wraps around modulo 2^32 (in unsigned form, so that
// absurd material, such as fifteen queens a FEN may give, overflows nothing).
constexpr Score operator+(Score a, Score b) { return Score(int(unsigned(a) + unsigned(b))); }
constexpr Score operator-(Score a, Score b) { return Score(int(unsigned(a) - unsigned(b))); }
constexpr Score operator-(Score a) { return Score(int(0u - unsigned(a))); }
inline Score& operator+=(Score& a, Score b) { return a = a + b; }
inline Score& operator-=(Score& a, Score b) { return a = a - b; }
constexpr Score operator*(Score s, int k) { return Score(int(unsigned(s) * unsigned(k))); }
constexpr Score operator*(int k, Score s) { return s * k; }
// Dividing the packed form would mix the halves: unpack, divide, repack.
constexpr Score operator/(Score s, int k) { return pack_score(score_mg(s) / k, score_eg(s) / k); }
Score operator*(Score, Score) = delete;

// ---- Piece worth ----

// Material worth by phase and piece code; both colours carry the same value.
// clang-format off
constexpr Value PieceWorth[PhaseCount][PieceCount] = {
    {DrawValue, PawnValueMg, KnightValueMg, BishopValueMg, RookValueMg, QueenValueMg, DrawValue, DrawValue,
     DrawValue, PawnValueMg, KnightValueMg, BishopValueMg, RookValueMg, QueenValueMg, DrawValue, DrawValue},
    {DrawValue, PawnValueEg, KnightValueEg, BishopValueEg, RookValueEg, QueenValueEg, DrawValue, DrawValue,
     DrawValue, PawnValueEg, KnightValueEg, BishopValueEg, RookValueEg, QueenValueEg, DrawValue, DrawValue},
};
// clang-format on

// ---- Small helpers ----

constexpr Piece make_piece(Color c, PieceType pt) { return Piece(c * 8 + pt); }
constexpr PieceType type_of(Piece pc) { return PieceType(pc & 7); }
constexpr Color color_of(Piece pc) { return Color(pc >> 3); }
constexpr Piece flip_color(Piece pc) { return Piece(pc ^ 8); }

constexpr bool is_square(Square s) { return s >= SqA1 && s <= SqH8; }
constexpr Square make_square(File f, Rank r) { return Square((r << 3) + f); }
constexpr File file_of(Square s) { return File(s & 7); }
constexpr Rank rank_of(Square s) { return Rank(s >> 3); }
constexpr Square flip_rank(Square s) { return Square(s ^ SqA8); }
constexpr Square relative_square(Color c, Square s) { return Square(s ^ (c * 56)); }
constexpr Rank relative_rank(Color c, Rank r) { return Rank(r ^ (c * 7)); }
constexpr Rank relative_rank(Color c, Square s) { return relative_rank(c, rank_of(s)); }
constexpr BoardStep pawn_push(Color c) { return c == White ? North : South; }

constexpr Value mate_in(int ply) { return Value(MateValue - ply); }
constexpr Value mated_in(int ply) { return Value(ply - MateValue); }

constexpr Square move_to(Move m) { return Square(m & 0x3F); }
constexpr Square move_from(Move m) { return Square((m >> 6) & 0x3F); }
constexpr int move_from_to(Move m) { return m & 0xFFF; }
constexpr MoveKind move_kind(Move m) { return MoveKind(m & (3 << 14)); }
constexpr PieceType promotion_type(Move m) { return PieceType(((m >> 12) & 3) + Knight); }
// A real move has distinct origin and destination; this excludes NoMove and NullMove.
constexpr bool is_real_move(Move m) { return move_from(m) != move_to(m); }

constexpr Move make_move(Square from, Square to) { return Move((from << 6) + to); }

template <MoveKind K>
constexpr Move make_move(Square from, Square to, PieceType promoted = Knight) {
    return Move(K + ((promoted - Knight) << 12) + (from << 6) + to);
}
