#include <gtest/gtest.h>

#include "eval/pawns.h"
#include "eval_board.h"

using namespace Eval;

namespace {

TEST(PawnTable, StartPositionStructure) {
    EvalBoard board(StartFen);
    const PawnEntry& e = *probe_pawns(board.pos);
    // Every pawn is a phalanx member and opposed: 5 * (2 + 1 - 1) = 10 and
    // 10 * (1 - 2) / 4 = -2, eight times.
    EXPECT_EQ(e.structure_score(White), pack_score(80, -16));
    EXPECT_EQ(e.structure_score(Black), pack_score(80, -16));
    EXPECT_EQ(e.blocked_pawn_count(), 0);
    EXPECT_EQ(e.passed_pawns(White) | e.passed_pawns(Black), 0u);
}

TEST(PawnTable, StructureExamples) {
    struct Case {
        const char* fen;
        Score white;
        Bitboard whitePassed;
    };
    const Case cases[] = {
        // Isolated and unopposed, and passed.
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", pack_score(-16, -39), square_bb(SqE4)},
        // e3 isolated; e4 doubled twice over and doubled early.
        {"4k3/8/4p3/8/4P3/4P3/8/4K3 w - - 0 1", pack_score(-49, -124), 0},
        // d4 and e4 in phalanx on rank 4: 11 * 3 each, (33, 33 * 1 / 4).
        {"4k3/8/8/8/3PP3/8/8/4K3 w - - 0 1", pack_score(66, 16), square_bb(SqD4) | square_bb(SqE4)},
    };
    for (const Case& c : cases) {
        EvalBoard board(c.fen);
        const PawnEntry& e = *probe_pawns(board.pos);
        EXPECT_EQ(e.structure_score(White), c.white) << c.fen;
        EXPECT_EQ(e.passed_pawns(White), c.whitePassed) << c.fen;
    }
}

TEST(PawnTable, BlockedPawnsAreCountedForBothColours) {
    // The e-pawns block each other: one count for each colour.
    EvalBoard board("4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1");
    EXPECT_EQ(probe_pawns(board.pos)->blocked_pawn_count(), 2);
}

TEST(KingShelter, PawnDistanceTerm) {
    // No castling rights, so the shelter is that of the king's own square.
    EvalBoard noPawns("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    PawnEntry& e = *probe_pawns(noPawns.pos);
    EXPECT_EQ(king_shelter(e, White, noPawns.pos) - shelter_at(e, White, noPawns.pos, SqE1), pack_score(0, -96));

    EvalBoard adjacent("4k3/8/8/8/8/8/3P4/4K3 w - - 0 1");
    PawnEntry& f = *probe_pawns(adjacent.pos);
    EXPECT_EQ(king_shelter(f, White, adjacent.pos) - shelter_at(f, White, adjacent.pos, SqE1), pack_score(0, -16));
}

TEST(KingShelter, CacheFollowsKingSquareAndCastling) {
    // Same pawns, hence the same entry; the king stands elsewhere.
    EvalBoard castled("r3k2r/8/8/8/8/8/5PPP/R3K2R w KQkq - 0 1");
    EvalBoard moved("r3k2r/8/8/8/8/8/5PPP/R4RK1 w kq - 0 1");
    PawnEntry& e = *probe_pawns(castled.pos);
    ASSERT_EQ(probe_pawns(moved.pos), &e);

    // With both rights the best of e1, g1 and c1 counts: g1 behind f2-g2-h2.
    const Score withRights = king_shelter(e, White, castled.pos);
    EXPECT_EQ(withRights, shelter_at(e, White, castled.pos, SqG1) - pack_score(0, 16));
    EXPECT_EQ(king_shelter(e, White, moved.pos), shelter_at(e, White, moved.pos, SqG1) - pack_score(0, 16));
    EXPECT_EQ(e.shelterKingSquare[White], SqG1);
    EXPECT_EQ(e.shelterCastling[White], 0);
}

TEST(KingShelter, ScansThreeFilesAroundClampedCentre) {
    // King a1 counts files a-c, so a pawn on d2 adds nothing; one on c2 does.
    EvalBoard far("4k3/8/8/8/8/8/3P4/K7 w - - 0 1");
    EvalBoard near("4k3/8/8/8/8/8/2P5/K7 w - - 0 1");
    const Score empty = shelter_at(*probe_pawns(far.pos), White, far.pos, SqA1);
    const Score covered = shelter_at(*probe_pawns(near.pos), White, near.pos, SqA1);
    // File c (edge distance 2): rank 1 replaces rank 0 in the shelter table.
    EXPECT_EQ(score_mg(covered) - score_mg(empty), 77 - -11);
}

} // namespace
