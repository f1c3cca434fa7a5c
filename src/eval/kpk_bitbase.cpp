#include "eval/kpk_bitbase.h"

#include <cstdint>
#include <memory>

#include "core/bitboard.h"

namespace Eval {

namespace {

// 64 strong-king squares x 64 weak-king squares x 2 sides x 4 pawn files x
// 6 pawn ranks.
constexpr int KpkEntryCount = 196608;

uint32_t KpkBitbase[KpkEntryCount / 32];

constexpr int kpk_index(Square strongKing, Square pawn, Square weakKing, Color side) {
    return strongKing | (weakKing << 6) | (side << 12) | (file_of(pawn) << 13) | ((Rank7 - rank_of(pawn)) << 15);
}

// What the position itself tells; Unknown is left to the iteration.
enum KpkResult : uint8_t { Invalid, Unknown, Draw, Win };

struct KpkPosition {
    Square strongKing, weakKing, pawn;
    Color side;
};

constexpr KpkPosition decode(int i) {
    return {Square(i & 63), Square((i >> 6) & 63), make_square(File((i >> 13) & 3), Rank(Rank7 - (i >> 15))),
            Color((i >> 12) & 1)};
}

KpkResult classify(const KpkPosition& p) {
    const Bitboard pawnAttacks = PawnAttackSet[White][p.pawn];
    if (distance(p.strongKing, p.weakKing) <= 1 || p.strongKing == p.pawn || p.weakKing == p.pawn
        || (p.side == White && (pawnAttacks & square_bb(p.weakKing))))
        return Invalid;

    if (p.side == White) {
        const Square promotion = p.pawn + North;
        if (rank_of(p.pawn) == Rank7 && p.strongKing != promotion)
            return distance(p.weakKing, promotion) > 1 || distance(p.strongKing, promotion) == 1 ? Win : Unknown;
        return Unknown;
    }

    const Bitboard weakKingSteps = StepAttacks[King][p.weakKing];
    const Bitboard strongKingSteps = StepAttacks[King][p.strongKing];
    if (!(weakKingSteps & ~(strongKingSteps | pawnAttacks))
        || ((weakKingSteps & square_bb(p.pawn)) && !(strongKingSteps & square_bb(p.pawn))))
        return Draw;
    return Unknown;
}

// The positions of one side to move, strong king and pawn as sets over the
// 64 weak-king squares: what the iteration has settled and what it has not.
// Positions in none of the three sets are invalid.
constexpr int PawnPlaces = 24; // files a-d, ranks 2-7

struct KpkSets {
    Bitboard win[ColorCount][SquareCount][PawnPlaces];
    Bitboard draw[ColorCount][SquareCount][PawnPlaces];
    Bitboard unknown[ColorCount][SquareCount][PawnPlaces];
};

// The same place numbering as the index: file, then ranks down from 7.
constexpr int pawn_place(Square pawn) { return file_of(pawn) | (Rank7 - rank_of(pawn)) << 2; }
constexpr Square pawn_at(int place) { return make_square(File(place & 3), Rank(Rank7 - (place >> 2))); }

// The squares with a king step to a square of b.
constexpr Bitboard king_step_sources(Bitboard b) {
    const Bitboard row = b | shift<East>(b) | shift<West>(b);
    return shift<North>(row) | shift<South>(row) | shift<East>(b) | shift<West>(b);
}

// Records the newly won and drawn positions of one set of the side to move.
// True when there were any.
bool record_settled(KpkSets& sets, Color side, int sk, int place, Bitboard won, Bitboard drawn) {
    sets.win[side][sk][place] |= won;
    sets.draw[side][sk][place] |= drawn;
    sets.unknown[side][sk][place] &= ~(won | drawn);
    return (won | drawn) != 0;
}

// One round over every unknown position of the pawn side to move: a win when
// some move reaches a win, a draw when every move is settled and none wins.
// True when anything was settled.
bool settle_white_moves(KpkSets& sets) {
    bool changed = false;
    for (int sk = 0; sk < SquareCount; ++sk)
        for (int place = 0; place < PawnPlaces; ++place) {
            const Bitboard unknown = sets.unknown[White][sk][place];
            if (!unknown)
                continue;
            Bitboard wins = 0, open = 0;
            for (Bitboard b = StepAttacks[King][sk]; b;) {
                const Square to = pop_lsb(b);
                wins |= sets.win[Black][to][place];
                open |= sets.unknown[Black][to][place];
            }
            const Square pawn = pawn_at(place);
            if (rank_of(pawn) < Rank7) {
                const Square push = pawn + North;
                wins |= sets.win[Black][sk][place - 4];
                open |= sets.unknown[Black][sk][place - 4];
                // The double step needs both squares free of kings.
                if (rank_of(pawn) == Rank2 && push != Square(sk)) {
                    wins |= sets.win[Black][sk][place - 8] & ~square_bb(push);
                    open |= sets.unknown[Black][sk][place - 8] & ~square_bb(push);
                }
            }
            const Bitboard won = unknown & wins;
            const Bitboard drawn = unknown & ~wins & ~open;
            changed |= record_settled(sets, White, sk, place, won, drawn);
        }
    return changed;
}

// The same for the defending side: a draw when some king step reaches a
// draw, a win for the pawn side when every step is settled and none draws.
bool settle_black_moves(KpkSets& sets) {
    bool changed = false;
    for (int sk = 0; sk < SquareCount; ++sk)
        for (int place = 0; place < PawnPlaces; ++place) {
            const Bitboard unknown = sets.unknown[Black][sk][place];
            if (!unknown)
                continue;
            const Bitboard draws = king_step_sources(sets.draw[White][sk][place]);
            const Bitboard open = king_step_sources(sets.unknown[White][sk][place]);
            const Bitboard drawn = unknown & draws;
            const Bitboard won = unknown & ~draws & ~open;
            changed |= record_settled(sets, Black, sk, place, won, drawn);
        }
    return changed;
}

} // namespace

void init_kpk_bitbase() {
    // Settled results are final whatever the order, so whole sets of weak-king
    // squares can be settled at once until a round settles nothing.
    auto sets = std::make_unique<KpkSets>();
    for (int i = 0; i < KpkEntryCount; ++i) {
        const KpkPosition p = decode(i);
        const KpkResult r = classify(p);
        const int place = pawn_place(p.pawn);
        Bitboard* set = r == Win       ? &sets->win[p.side][p.strongKing][place]
                        : r == Draw    ? &sets->draw[p.side][p.strongKing][place]
                        : r == Unknown ? &sets->unknown[p.side][p.strongKing][place]
                                       : nullptr;
        if (set)
            *set |= square_bb(p.weakKing);
    }
    // Both sides every round (no short cut after the first).
    for (bool changed = true; changed;) {
        const bool whiteChanged = settle_white_moves(*sets);
        const bool blackChanged = settle_black_moves(*sets);
        changed = whiteChanged || blackChanged;
    }

    for (uint32_t& word : KpkBitbase)
        word = 0;
    for (const Color side : {White, Black})
        for (int sk = 0; sk < SquareCount; ++sk)
            for (int place = 0; place < PawnPlaces; ++place)
                for (Bitboard b = sets->win[side][sk][place]; b;) {
                    const int i = kpk_index(Square(sk), pawn_at(place), pop_lsb(b), side);
                    KpkBitbase[i / 32] |= 1u << (i % 32);
                }
}

bool probe_kpk(Square strongKing, Square pawn, Square weakKing, Color sideToMove) {
    const int i = kpk_index(strongKing, pawn, weakKing, sideToMove);
    return KpkBitbase[i / 32] & (1u << (i % 32));
}

} // namespace Eval
