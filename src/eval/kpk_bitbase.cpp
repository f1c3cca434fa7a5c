#include "eval/kpk_bitbase.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Result flags: a position's successors are OR-ed together, so a set of
// outcomes is one small integer.
enum KpkResult : uint8_t { Invalid = 0, Unknown = 1, Draw = 2, Win = 4 };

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

// OR of the successors' results, then the verdict for the side to move.
KpkResult resolve(const KpkPosition& p, const std::vector<uint8_t>& results) {
    int seen = Invalid;
    if (p.side == White) {
        for (Bitboard b = StepAttacks[King][p.strongKing]; b;)
            seen |= results[kpk_index(pop_lsb(b), p.pawn, p.weakKing, Black)];
        if (rank_of(p.pawn) < Rank7) {
            const Square push = p.pawn + North;
            seen |= results[kpk_index(p.strongKing, push, p.weakKing, Black)];
            if (rank_of(p.pawn) == Rank2 && push != p.strongKing && push != p.weakKing)
                seen |= results[kpk_index(p.strongKing, push + North, p.weakKing, Black)];
        }
        return seen & Win ? Win : seen & Unknown ? Unknown : Draw;
    }
    for (Bitboard b = StepAttacks[King][p.weakKing]; b;)
        seen |= results[kpk_index(p.strongKing, p.pawn, pop_lsb(b), White)];
    return seen & Draw ? Draw : seen & Unknown ? Unknown : Win;
}

} // namespace

void init_kpk_bitbase() {
    std::vector<uint8_t> results(KpkEntryCount);
    std::vector<int> unknown;
    for (int i = 0; i < KpkEntryCount; ++i)
        if ((results[i] = classify(decode(i))) == Unknown)
            unknown.push_back(i);

    // Each pass visits the positions still unknown in index order; most are
    // settled in the first few passes, so the list of the others shrinks.
    for (bool changed = true; changed;) {
        changed = false;
        std::size_t kept = 0;
        for (const int i : unknown) {
            results[i] = resolve(decode(i), results);
            if (results[i] == Unknown)
                unknown[kept++] = i;
            else
                changed = true;
        }
        unknown.resize(kept);
    }

    for (uint32_t& word : KpkBitbase)
        word = 0;
    for (int i = 0; i < KpkEntryCount; ++i)
        if (results[i] == Win)
            KpkBitbase[i / 32] |= 1u << (i % 32);
}

bool probe_kpk(Square strongKing, Square pawn, Square weakKing, Color sideToMove) {
    const int i = kpk_index(strongKing, pawn, weakKing, sideToMove);
    return KpkBitbase[i / 32] & (1u << (i % 32));
}

} // namespace Eval
