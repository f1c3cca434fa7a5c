#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "../position/test_board.h"
#include "core/move_text.h"
#include "movegen/movegen.h"

namespace {

template <GenKind K>
std::vector<std::string> texts(const Position& pos) {
    std::vector<std::string> result;
    for (const ScoredMove& m : MoveList<K>(pos))
        result.push_back(format_move(m.move, pos.is_chess960()));
    return result;
}

using Texts = std::vector<std::string>;

TEST(MoveGen, StartPositionOrder) {
    const Texts expected = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "a2a4", "b2b4",
                            "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    TestBoard board(StartFen);
    EXPECT_EQ(texts<Legal>(board.pos), expected);
    EXPECT_EQ(texts<NonEvasions>(board.pos), expected);
    EXPECT_EQ(texts<Quiets>(board.pos), expected);
    EXPECT_TRUE(texts<Captures>(board.pos).empty());
}

TEST(MoveGen, PromotionPiecesByKind) {
    TestBoard board("r7/1P1k4/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(texts<Captures>(board.pos), (Texts{"b7a8q", "b7b8q", "b7b8n"}));
    const Texts quiets = texts<Quiets>(board.pos);
    EXPECT_EQ(Texts(quiets.begin(), quiets.begin() + 5), (Texts{"b7a8r", "b7a8b", "b7a8n", "b7b8r", "b7b8b"}));
    const Texts all = texts<NonEvasions>(board.pos);
    EXPECT_EQ(Texts(all.begin(), all.begin() + 8),
              (Texts{"b7a8q", "b7a8r", "b7a8b", "b7a8n", "b7b8q", "b7b8n", "b7b8r", "b7b8b"}));

    // Black's first capture direction is south-west, then south-east.
    TestBoard black("k7/8/8/8/8/4K3/3p4/2R1R3 b - - 0 1");
    EXPECT_EQ(texts<Captures>(black.pos), (Texts{"d2c1q", "d2e1q", "d2d1q", "d2d1n"}));
}

TEST(MoveGen, Evasions) {
    // Double check: king steps only, attacked squares included.
    TestBoard doubleCheck("4k3/8/8/8/8/5n2/8/r3K2R w K - 0 1");
    EXPECT_EQ(texts<Evasions>(doubleCheck.pos), (Texts{"e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}));
    // Each rejected move's slot is taken by the then-last move.
    EXPECT_EQ(texts<Legal>(doubleCheck.pos), (Texts{"e1f2", "e1e2"}));

    // Single check: king steps first, then blocks and captures of the checker.
    TestBoard single("4k3/8/8/8/1b6/8/2P5/R3K1N1 w Q - 0 1");
    EXPECT_EQ(texts<Evasions>(single.pos), (Texts{"e1d1", "e1f1", "e1d2", "e1e2", "e1f2", "c2c3"}));

    // The double-stepped pawn gives check: en passant may take it.
    TestBoard ep("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1");
    EXPECT_EQ(texts<Legal>(ep.pos), (Texts{"c5b4", "c5c4", "c5d4", "c5b5", "c5d5", "c5b6", "c5c6", "c5d6", "e4d3"}));

    // A discovered check through the pawn's start square: en passant cannot cure it.
    TestBoard discovered("8/8/8/k7/3Pp3/8/8/3KB3 b - d3 0 1");
    ASSERT_EQ(discovered.pos.en_passant(), SqD3);
    for (const ScoredMove& m : MoveList<Evasions>(discovered.pos))
        EXPECT_NE(move_kind(m.move), EnPassantMove);
}

TEST(MoveGen, Castling) {
    TestBoard attacked("4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    EXPECT_TRUE(MoveList<NonEvasions>(attacked.pos).contains(make_move<CastlingMove>(SqE1, SqH1)));
    EXPECT_FALSE(MoveList<Legal>(attacked.pos).contains(make_move<CastlingMove>(SqE1, SqH1)));
    EXPECT_TRUE(MoveList<Legal>(attacked.pos).contains(make_move<CastlingMove>(SqE1, SqA1)));

    // b1 may be attacked when castling queen side; c1 and d1 may not.
    TestBoard b1Attacked("1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    EXPECT_TRUE(MoveList<Legal>(b1Attacked.pos).contains(make_move<CastlingMove>(SqE1, SqA1)));

    for (const char* fen : {"4k3/8/8/8/8/8/8/R3KB1R w KQ - 0 1", "4k3/8/8/8/8/8/8/R3K2R w Q - 0 1"}) {
        TestBoard board(fen);
        EXPECT_FALSE(MoveList<NonEvasions>(board.pos).contains(make_move<CastlingMove>(SqE1, SqH1))) << fen;
        EXPECT_FALSE(MoveList<Quiets>(board.pos).contains(make_move<CastlingMove>(SqE1, SqH1))) << fen;
    }
    TestBoard board("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    const Texts quiets = texts<Quiets>(board.pos);
    EXPECT_EQ(Texts(quiets.end() - 2, quiets.end()), (Texts{"e1g1", "e1c1"}));

    // Chess960: the rook shields the king from a rook on the back rank.
    // The king does not move, so no square is walked; the rook on b1 was its shield.
    TestBoard shield("4k3/8/8/8/8/8/8/rRK5 w B - 0 1", true);
    EXPECT_TRUE(MoveList<NonEvasions>(shield.pos).contains(make_move<CastlingMove>(SqC1, SqB1)));
    EXPECT_FALSE(MoveList<Legal>(shield.pos).contains(make_move<CastlingMove>(SqC1, SqB1)));
}

TEST(MoveGen, QuietChecks) {
    // The bishop uncovering the rook comes first with all its quiet moves,
    // then the pawn's and the knight's direct checks.
    TestBoard board("4k3/8/3P4/8/4B1N1/8/8/K3R3 w - - 0 1");
    EXPECT_EQ(texts<QuietChecks>(board.pos), (Texts{"e4b1", "e4h1", "e4c2", "e4g2", "e4d3", "e4f3", "e4d5", "e4f5",
                                                    "e4c6", "e4g6", "e4b7", "e4h7", "e4a8", "d6d7", "g4f6"}));
}

// Generation order group of a move: pushes, double pushes, promotions,
// pawn captures in two directions, en passant, then pieces, king, castling.
int group_of(const Position& pos, Move m) {
    const PieceType pt = type_of(pos.moved_piece(m));
    const int delta = (int(move_to(m)) - int(move_from(m))) * (pos.side_to_move() == White ? 1 : -1);
    if (move_kind(m) == CastlingMove)
        return 20;
    if (pt != Pawn)
        return 10 + pt;
    const int direction = delta == 9 ? 1 : delta == 7 ? 2 : 0; // first or second capture direction
    if (move_kind(m) == PromotionMove)
        return direction == 1 ? 2 : direction == 2 ? 3 : 4;
    if (move_kind(m) == EnPassantMove)
        return 7;
    return delta == 8 ? 0 : delta == 16 ? 1 : direction == 1 ? 5 : 6;
}

template <GenKind K>
void expect_emission_order(const Position& pos) {
    std::vector<std::tuple<int, int, int>> keys;
    for (const ScoredMove& m : MoveList<K>(pos)) {
        const int group = group_of(pos, m.move);
        // Pawn groups go by destination, piece groups by origin then destination.
        const int major = group < 10 ? (group == 7 ? move_from(m.move) : move_to(m.move)) : move_from(m.move);
        keys.emplace_back(group, major, group < 10 || group == 20 ? 0 : int(move_to(m.move)));
    }
    const auto unsorted = std::is_sorted_until(keys.begin(), keys.end());
    EXPECT_EQ(unsorted, keys.end()) << pos.to_fen() << " at move " << (unsorted - keys.begin());
}

// Set relations between the kinds, over random positions: Captures and
// Quiets split NonEvasions; QuietChecks holds every quiet direct or
// discovered check; Legal is exactly the legal part of the pseudo-legal list.
TEST(MoveGen, KindsAgreeOverRandomPositions) {
    std::mt19937 rng(99);
    for (int game = 0; game < 300; ++game) {
        TestBoard board(game % 2 ? KiwipeteFen : StartFen);
        for (int ply = 0; ply < 60; ++ply) {
            const Position& pos = board.pos;
            MoveList<Legal> legal(pos);
            if (!legal.size())
                break;
            if (pos.checkers()) {
                MoveList<Evasions> evasions(pos);
                size_t legalCount = 0;
                for (const ScoredMove& m : evasions)
                    legalCount += pos.is_legal(m.move);
                EXPECT_EQ(legalCount, legal.size());
            } else {
                MoveList<NonEvasions> all(pos);
                MoveList<Captures> captures(pos);
                MoveList<Quiets> quiets(pos);
                MoveList<QuietChecks> checks(pos);
                EXPECT_EQ(captures.size() + quiets.size(), all.size()) << pos.to_fen();
                for (const ScoredMove& m : all)
                    EXPECT_NE(captures.contains(m.move), quiets.contains(m.move)) << pos.to_fen();
                for (const ScoredMove& m : quiets) {
                    const bool quietCheck = move_kind(m.move) == NormalMove && pos.move_gives_check(m.move);
                    EXPECT_TRUE(!quietCheck || checks.contains(m.move)) << pos.to_fen() << format_move(m.move, false);
                }
                for (const ScoredMove& m : checks)
                    EXPECT_TRUE(quiets.contains(m.move)) << pos.to_fen();
                size_t legalCount = 0;
                for (const ScoredMove& m : all)
                    legalCount += pos.is_legal(m.move);
                EXPECT_EQ(legalCount, legal.size());
                expect_emission_order<NonEvasions>(pos);
                expect_emission_order<Captures>(pos);
            }
            if (HasFailure())
                return;
            board.play(format_move(legal.begin()[rng() % legal.size()].move, false));
        }
    }
}

// Nothing is written at or past the limit, however many moves there are.
TEST(MoveGen, CapacityIsGuarded) {
    TestBoard board(KiwipeteFen);
    ScoredMove moves[31];
    moves[30].move = Move(12345);
    EXPECT_EQ(generate<NonEvasions>(board.pos, moves, moves + 30), moves + 30);
    EXPECT_EQ(moves[30].move, Move(12345));
    EXPECT_EQ(generate<Legal>(board.pos, moves, moves + 30) - moves, 30);
    EXPECT_EQ(moves[30].move, Move(12345));

    // Not searchable, but set up and generated without harm.
    TestBoard queens("QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQ1k1QQ/8/8/8/QQQQKQQQ w - - 0 1");
    EXPECT_LE(MoveList<NonEvasions>(queens.pos).size(), size_t(MaxMoves));
}

} // namespace
