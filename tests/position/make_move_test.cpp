#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "movegen/position_rules.h"
#include "test_board.h"

namespace {

// Adds the table entry of all 64 squares without looking at the running score. Empty squares need
// no test, because the NoPiece row of the table is zero.
Score psq_from_scratch(const Position& pos) {
    Score sum = ZeroScore;
    for (Square s = SqA1; s <= SqH8; ++s)
        sum += PieceSquareTable[pos.piece_on(s)][s];
    return sum;
}

// A copy of what the position reports at one moment, taken before a move and compared after that
// move is unmade. The state member is only a pointer, so equality asks for the same record at the
// same address and says nothing about the record's contents; the playout test checks those through
// its own copies.
struct BoardSnapshot {
    std::string fen;
    Piece mailbox[64];
    Bitboard byType[8];
    Bitboard byColor[2];
    int counts[16];
    Score psq;
    int ply;
    PositionState* state;

    explicit BoardSnapshot(const Position& pos)
        : fen(pos.to_fen()), psq(pos.psq_score()), ply(pos.game_ply()), state(pos.state()) {
        for (Square s = SqA1; s <= SqH8; ++s)
            mailbox[s] = pos.piece_on(s);
        for (int pt = 0; pt < 8; ++pt)
            byType[pt] = pos.pieces(PieceType(pt));
        byColor[White] = pos.pieces(White), byColor[Black] = pos.pieces(Black);
        for (int pc = 0; pc < 16; ++pc)
            counts[pc] = pos.count(Piece(pc));
    }
    // The arrays are compared as raw bytes, which works because they hold plain integers, enums or
    // bitboards with no padding between elements.
    bool operator==(const BoardSnapshot& o) const {
        return fen == o.fen && !std::memcmp(mailbox, o.mailbox, sizeof mailbox)
               && !std::memcmp(byType, o.byType, sizeof byType) && !std::memcmp(byColor, o.byColor, sizeof byColor)
               && !std::memcmp(counts, o.counts, sizeof counts) && psq == o.psq && ply == o.ply && state == o.state;
    }
};

// Every incrementally kept field against a recomputation from the board.
void expect_consistent(const Position& pos, bool gaveCheck, const std::string& context) {
    // Castling rights and the en passant square are copied from the position into the fresh
    // record, so they are inputs here. A wrong value in either would pass this function, and the
    // tests with known answers have to catch it.
    const PositionState fresh = recomputed_state(pos);
    const PositionState& st = *pos.state();
    ASSERT_EQ(st.positionKey, fresh.positionKey) << context;
    ASSERT_EQ(st.pawnHash, fresh.pawnHash) << context;
    ASSERT_EQ(st.materialHash, fresh.materialHash) << context;
    ASSERT_EQ(st.pieceMaterial[White], fresh.pieceMaterial[White]) << context;
    ASSERT_EQ(st.pieceMaterial[Black], fresh.pieceMaterial[Black]) << context;
    ASSERT_EQ(st.checkers, fresh.checkers) << context;
    // The flag was predicted before the move. Here it must agree with the checkers actually found
    // against the side now to move.
    ASSERT_EQ(gaveCheck, fresh.checkers != 0) << context;
    for (Color c : {White, Black}) {
        ASSERT_EQ(st.kingBlockers[c], fresh.kingBlockers[c]) << context;
        ASSERT_EQ(st.pinningSliders[c], fresh.pinningSliders[c]) << context;
    }
    for (int pt = 0; pt < 8; ++pt)
        ASSERT_EQ(st.checkingSquares[pt], fresh.checkingSquares[pt]) << context;
    ASSERT_EQ(pos.psq_score(), psq_from_scratch(pos)) << context;
    for (int pc = 1; pc < 15; ++pc)
        ASSERT_EQ(pos.count(Piece(pc)), popcount(pos.pieces(color_of(Piece(pc)), type_of(Piece(pc))))) << context;
}

// The displaced pieces, applied to the board before the move, give the board after it.
void expect_dirty_pieces_replay(const Piece (&before)[64], const Position& pos, const std::string& context) {
    // Starts from the old board, so a changed square that is missing from the dirty list shows up
    // as a mismatch in the final loop.
    Piece board[64];
    std::memcpy(board, before, sizeof board);
    const DirtyPieces& dirty = pos.state()->dirty;
    ASSERT_GE(dirty.count, 1);
    // A capturing promotion is a case that needs three entries: the pawn leaves, the captured
    // piece leaves and the new piece appears.
    ASSERT_LE(dirty.count, 3);
    // All pieces are lifted before any is put down. In Chess960 castling with the king on f1 and
    // the rook on g1 the two swap squares: placing the king on g1 first would make the rook's
    // entry find a king there, and lifting it would erase the king. NoSquare as origin marks a
    // piece that comes from nowhere on the board.
    for (int i = 0; i < dirty.count; ++i)
        if (dirty.from[i] != NoSquare) {
            ASSERT_EQ(board[dirty.from[i]], dirty.piece[i]) << context;
            board[dirty.from[i]] = NoPiece;
        }
    // A piece whose target is NoSquare has left the board and is not put back.
    for (int i = 0; i < dirty.count; ++i)
        if (dirty.to[i] != NoSquare)
            board[dirty.to[i]] = dirty.piece[i];
    for (Square s = SqA1; s <= SqH8; ++s)
        ASSERT_EQ(board[s], pos.piece_on(s)) << context << " square " << int(s);
}

// Thousands of random games: after every move all incremental data equals a
// recomputation; unmaking everything restores every board field and leaves
// the earlier records untouched.
TEST(MakeMove, RandomPlayoutsStayConsistent) {
    // The flag beside each FEN tells the loader to read it as Chess960.
    const std::pair<const char*, bool> starts[] = {
        {StartFen, false},
        {KiwipeteFen, false},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
        {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", true},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", true},
    };
    // The fixed seed gives the same games on each run as long as move generation keeps its order,
    // so a failure can be repeated.
    std::mt19937 rng(20240601);
    int movesChecked = 0;
    // 2400 games over eight starts give 300 games for each start.
    for (int game = 0; game < 2400; ++game) {
        const auto [fen, chess960] = starts[game % std::size(starts)];
        // Game parity picks the mode. As the number of starts is even, those at even indexes play
        // with the switch on and those at odd indexes with it off; changing the length of the list
        // changes this pairing.
        nnueEnabled = game % 2 == 0;
        TestBoard board(fen, chess960);
        std::vector<Move> played;
        std::vector<BoardSnapshot> before;
        std::vector<PositionState> priorCopies;

        for (int ply = 0; ply < 80; ++ply) {
            MoveList<Legal> moves(board.pos);
            // No legal move means mate or stalemate, so the game ends before 80 plies.
            if (!moves.size())
                break;
            const Move m = moves.begin()[rng() % moves.size()].move;
            const bool givesCheck = board.pos.move_gives_check(m);
            Piece mailbox[64];
            for (Square s = SqA1; s <= SqH8; ++s)
                mailbox[s] = board.pos.piece_on(s);

            // The snapshot and the copy of the current record must be taken before the move. Both
            // vectors grow in step with played, so their last elements belong to the last move.
            before.emplace_back(board.pos);
            priorCopies.push_back(*board.pos.state());
            // The record has to outlive the move, because the position and the prior links of
            // later records point to it. It therefore lives in the board's own list and stays
            // there during unmaking.
            board.states->emplace_back();
            board.pos.make_move(m, board.states->back(), givesCheck);
            played.push_back(m);
            ++movesChecked;

            const std::string context =
                std::string(fen) + " after " + std::to_string(ply + 1) + " plies, " + board.pos.to_fen();
            expect_consistent(board.pos, givesCheck, context);
            if (nnueEnabled)
                expect_dirty_pieces_replay(mailbox, board.pos, context);
            // A failed ASSERT inside a helper returns only from that helper. Without this check
            // the game would go on and bury the first failure under later ones.
            if (HasFatalFailure())
                return;
        }

        // Moves can only be taken back newest first. After pop_back, played.size() is the number
        // of plies still on the board, which the message reports.
        while (!played.empty()) {
            board.pos.unmake_move(played.back());
            played.pop_back();
            ASSERT_TRUE(BoardSnapshot(board.pos) == before.back()) << fen << " ply " << played.size();
            // Compares the bytes in front of accumulator and nothing from that member on. A field
            // added to the record is covered only if it is placed before it.
            ASSERT_EQ(std::memcmp(board.pos.state(), &priorCopies.back(), offsetof(PositionState, accumulator)), 0);
            before.pop_back();
            priorCopies.pop_back();
        }
    }
    // The switch lives outside this test. The last game, number 2399, already turns it off; this
    // line keeps that true if the number of games changes.
    nnueEnabled = false;
    // Guards against a run that passes because games end early: the floor asks for about 42 plies
    // per game on average.
    EXPECT_GT(movesChecked, 100000);
}

// Castling is written as the king's square followed by the rook's square, so f1g1 means the king
// on f1 castling with the rook on g1. The king still lands on g1 or c1 and the rook on f1 or d1,
// or on the same files of rank 8 for Black.
TEST(MakeMove, Chess960CastlingWithSharedSquares) {
    struct Case {
        const char* fen;
        const char* move;
        const char* after;
    };
    const Case cases[] = {
        // The king's target is the rook's start square.
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        // The king does not move at all.
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        // Queen side with the king passing the rook's target.
        {"4k3/8/8/8/8/8/8/1R4K1 w B - 0 1", "g1b1", "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
        {"1r4k1/8/8/8/8/8/8/6K1 b b - 0 1", "g8b8", "2kr4/8/8/8/8/8/8/6K1 w - - 1 2"},
    };
    for (const Case& c : cases) {
        TestBoard board(c.fen, true);
        // Taken from to_fen rather than from the case text, so the comparison after unmaking does
        // not depend on how the input FEN was spelled.
        const std::string original = board.pos.to_fen();
        const Score psq = board.pos.psq_score();
        board.play(c.move);
        EXPECT_EQ(board.pos.to_fen(), c.after) << c.fen;
        expect_consistent(board.pos, false, c.fen);
        // The text is resolved on a fresh board, because on the current one the move has already
        // been played and the king is no longer on its start square.
        board.pos.unmake_move(to_move(TestBoard(c.fen, true).pos, c.move));
        EXPECT_EQ(board.pos.to_fen(), original);
        EXPECT_EQ(board.pos.psq_score(), psq);
    }
}

// The square is recorded only when an enemy pawn stands ready to capture. After e2e4 no black pawn
// is on d4 or f4, so there is none; after f7f5 the white pawn on e5 can take, so it is f6.
TEST(MakeMove, EnPassantSquareAfterDoubleStep) {
    TestBoard board(StartFen);
    board.play("e2e4");
    EXPECT_EQ(board.pos.en_passant(), NoSquare);
    board.play("d7d5");
    board.play("e4e5");
    board.play("f7f5");
    EXPECT_EQ(board.pos.en_passant(), SqF6);

    // Set even when the capture would expose the own king.
    TestBoard rank("8/3p4/8/K3P2r/8/8/8/4k3 b - - 0 1");
    // Taking on d6 would remove both the e5 and the d5 pawn from the fifth rank and open the line
    // from the rook on h5 to the king on a5. The move is thus pseudo-legal and listed by
    // NonEvasions, yet missing from the legal list.
    rank.play("d7d5");
    EXPECT_EQ(rank.pos.en_passant(), SqD6);
    EXPECT_FALSE(rank.pos.is_legal(make_move<EnPassantMove>(SqE5, SqD6)));
    EXPECT_FALSE(MoveList<Legal>(rank.pos).contains(make_move<EnPassantMove>(SqE5, SqD6)));
    EXPECT_TRUE(MoveList<NonEvasions>(rank.pos).contains(make_move<EnPassantMove>(SqE5, SqD6)));
}

TEST(MakeMove, CapturingARookRemovesItsCastlingRight) {
    TestBoard board("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    board.play("a1a8");
    // One move costs both sides a right: White's rook leaves a1 and Black's rook disappears from
    // a8.
    EXPECT_EQ(board.pos.castle_rights(), WhiteKingSide | BlackKingSide);
    board.play("e8d7");
    EXPECT_EQ(board.pos.castle_rights(), WhiteKingSide);
    board.play("h1h2");
    EXPECT_EQ(board.pos.castle_rights(), NoCastling);
    expect_consistent(board.pos, false, "rights");
}

// Four knight moves bring the start position back, so twelve plies visit it four times, counting
// the beginning.
TEST(MakeMove, RepetitionDistance) {
    TestBoard board(StartFen);
    const char* const shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int round = 0; round < 3; ++round)
        for (const char* move : shuffle)
            board.play(move);
    // Plies 4 and 8 repeat the start position; ply 8's earlier occurrence was a repetition.
    const PositionState* st = board.pos.state();
    std::vector<int> distances;
    // Walks from the newest record back to the first and inserts at the front, which puts the
    // distances in playing order.
    for (const PositionState* s = st; s; s = s->prior)
        distances.insert(distances.begin(), s->repetitionPly);
    // Index is the ply. Plies 0 to 3 are new, plies 4 to 7 each repeat the position four plies
    // earlier, and from ply 8 on that earlier position was itself a repeat, which turns the sign
    // negative.
    const std::vector<int> expected = {0, 0, 0, 0, 4, 4, 4, 4, -4, -4, -4, -4, -4};
    EXPECT_EQ(distances, expected);
}

TEST(MakeMove, NullMoveClearsAndRestoresEnPassant) {
    TestBoard board("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
    const Key key = board.pos.position_key();
    // A local record is enough here, because the null move is taken back before it goes out of
    // scope.
    PositionState ns;
    board.pos.make_null_move(ns);
    EXPECT_EQ(board.pos.en_passant(), NoSquare);
    EXPECT_EQ(board.pos.side_to_move(), Black);
    // The key must lose its en passant part as well as change sides; the recomputation sees
    // NoSquare and would differ if the old part were left in.
    EXPECT_EQ(board.pos.position_key(), recomputed_state(board.pos).positionKey);
    EXPECT_EQ(board.pos.plies_since_null(), 0);
    board.pos.unmake_null_move();
    EXPECT_EQ(board.pos.en_passant(), SqF6);
    EXPECT_EQ(board.pos.position_key(), key);
    EXPECT_EQ(board.pos.side_to_move(), White);
}

TEST(MakeMove, GivesCheck) {
    struct Case {
        const char* fen;
        Move move;
        bool check;
    };
    // Castling names the rook's square, so e1 with h1 puts a rook on f1, which checks a king on f8
    // but not on e8. A promotion is judged by the new piece: a knight on b8 attacks d7 but not d8.
    const Case cases[] = {
        // En passant uncovering a rook along the rank of both pawns.
        {"8/8/8/K2pP2k/8/8/8/8 w - d6 0 1", make_move<EnPassantMove>(SqE5, SqD6), false},
        {"8/8/8/R2pP2k/8/8/8/K7 w - d6 0 1", make_move<EnPassantMove>(SqE5, SqD6), true},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", make_move<CastlingMove>(SqE1, SqH1), false},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", make_move<CastlingMove>(SqE1, SqH1), true},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", make_move<CastlingMove>(SqE1, SqA1), true},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", make_move<PromotionMove>(SqB7, SqB8, Rook), true},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", make_move<PromotionMove>(SqB7, SqB8, Bishop), false},
        {"3k4/1P6/8/8/8/8/8/4K3 w - - 0 1", make_move<PromotionMove>(SqB7, SqB8, Knight), false},
        {"8/1P1k4/8/8/8/8/8/4K3 w - - 0 1", make_move<PromotionMove>(SqB7, SqB8, Knight), true},
        {"8/8/8/2k5/8/8/1P6/4K3 w - - 0 1", make_move(SqB2, SqB4), true},
        {"8/8/8/2k5/8/8/1P6/4K3 w - - 0 1", make_move(SqB2, SqB3), false},
        // Discovered by a piece leaving the line, not by one moving along it.
        {"4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1", make_move(SqE4, SqC5), true},
        {"4k3/8/8/8/4P3/8/8/K3R3 w - - 0 1", make_move(SqE4, SqE5), false},
    };
    for (const Case& c : cases) {
        TestBoard board(c.fen, true);
        // Makes sure the prediction is only asked about a legal move, so a mistyped case fails
        // here and not with a misleading answer.
        ASSERT_TRUE(MoveList<Legal>(board.pos).contains(c.move)) << c.fen;
        EXPECT_EQ(board.pos.move_gives_check(c.move), c.check) << c.fen;
    }

    // The double step blocks the bishop's check; taking en passant reopens it.
    TestBoard board("k7/3p4/8/4P3/8/8/8/K6B b - - 0 1");
    board.play("d7d5");
    ASSERT_EQ(board.pos.en_passant(), SqD6);
    // The line from h1 to a8 is opened by the captured pawn leaving d5, not by the capturing pawn
    // leaving e5, so looking at the origin square alone would miss this check.
    EXPECT_TRUE(board.pos.move_gives_check(make_move<EnPassantMove>(SqE5, SqD6)));
}

TEST(MakeMove, PseudoLegalityMatchesGeneration) {
    const char* const fens[] = {
        StartFen,
        KiwipeteFen,
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "4k3/8/8/8/8/8/3q4/4K2R w K - 0 1",  // single check
        "4k3/8/8/8/8/5n2/8/r3K2R w K - 0 1", // double check
        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", // check by the double-stepped pawn
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    };
    for (const char* fen : fens) {
        TestBoard board(fen, true);
        const Position& pos = board.pos;
        const bool inCheck = pos.checkers();
        // Evasions are generated only in check.
        std::optional<MoveList<Evasions>> evasions;
        if (inCheck)
            evasions.emplace(pos);
        MoveList<NonEvasions> nonEvasions(pos);
        for (int code = 0; code < 65536; ++code) {
            const Move m = Move(code);
            bool expected;
            if (inCheck)
                expected = evasions->contains(m)
                           && (move_from(m) != pos.king_square(pos.side_to_move()) || pos.is_legal(m)
                               || move_kind(m) != NormalMove);
            else
                expected = nonEvasions.contains(m);
            ASSERT_EQ(is_pseudo_legal(pos, m), expected) << fen << " " << code;
        }
    }
    TestBoard board("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(is_pseudo_legal(board.pos, Move(make_move(SqB7, SqB8) | (3 << 12))));
    EXPECT_FALSE(is_pseudo_legal(board.pos, make_move(SqB7, SqB8)));
    EXPECT_TRUE(is_pseudo_legal(board.pos, make_move<PromotionMove>(SqB7, SqB8, Queen)));
}

TEST(MakeMove, KeyAfterSimpleMoves) {
    TestBoard board(KiwipeteFen);
    for (const ScoredMove& m : MoveList<Legal>(board.pos)) {
        if (move_kind(m.move) != NormalMove || type_of(board.pos.moved_piece(m.move)) == Pawn
            || board.pos.castle_rights() != AnyCastling)
            continue;
        const Key predicted = board.pos.key_after_move(m.move);
        PositionState ns;
        const CastleRights rights = board.pos.castle_rights();
        board.pos.make_move(m.move, ns);
        // The predicted key leaves castling rights out, so moves that change them, such as a king
        // or rook leaving its start square, are made and unmade without a comparison.
        if (board.pos.castle_rights() == rights) {
            EXPECT_EQ(predicted, board.pos.position_key());
        }
        board.pos.unmake_move(m.move);
    }
}

// Past 13 plies without a capture or pawn move the hash key carries the
// fifty-move count: quiet moves keep it, captures and pawn moves reset it.
TEST(MakeMove, HashKeyAfterSimpleMovesAtEveryClock) {
    // The values sit closely around 13 and 21, and 99 is one ply short of the fifty-move limit of
    // 100.
    for (const int clock : {0, 12, 13, 14, 20, 21, 22, 60, 99}) {
        const std::string fen =
            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - " + std::to_string(clock) + " 40";
        TestBoard board(fen);
        int captures = 0, pawnMoves = 0, quiets = 0;
        for (const ScoredMove& m : MoveList<Legal>(board.pos)) {
            // Castling rights and en-passant squares are not predicted.
            const PieceType moved = type_of(board.pos.moved_piece(m.move));
            // A double step moves a pawn two ranks of eight squares, so its square numbers differ
            // by 16, as from a2 (8) to a4 (24).
            if (move_kind(m.move) != NormalMove || moved == King || moved == Rook
                || (moved == Pawn && std::abs(move_to(m.move) - move_from(m.move)) == 16))
                continue;
            captures += board.pos.is_capture(m.move);
            // The groups overlap: a pawn capture such as d5xe6 counts both as a capture and as a
            // pawn move. Quiets are the moves in neither group.
            pawnMoves += moved == Pawn;
            quiets += !board.pos.is_capture(m.move) && moved != Pawn;
            const Key predicted = board.pos.hash_key_after_move(m.move);
            PositionState ns;
            board.pos.make_move(m.move, ns);
            EXPECT_EQ(predicted, board.pos.hash_key()) << fen << " " << int(m.move);
            board.pos.unmake_move(m.move);
        }
        // Fails if the filter above ever leaves one of the three groups untested.
        EXPECT_GT(captures, 0);
        EXPECT_GT(pawnMoves, 0);
        EXPECT_GT(quiets, 0);
    }
}

} // namespace
