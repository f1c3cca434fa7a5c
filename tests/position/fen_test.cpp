/*
 * Checks how positions are read from FEN text, written back, and shown by the running engine.
 * Setup is forgiving: it takes arbitrary text and drops what it cannot use, while fen_problem
 * separately decides whether a text may be searched, so a board can exist for text that is
 * refused. The Fen tests build a TestBoard in this process and compare its fields, keys and
 * written FEN. The FenTranscript tests send commands to run_engine, separated by a backslash and
 * the letter n rather than a real line break, and look for expected text in the returned output.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <random>

#include "movegen/movegen.h"
#include "movegen/perft.h"
#include "position/fen_check.h"
#include "test_board.h"

namespace {

// Each text is already in the form to_fen writes, so the comparison is exact. The flag in the
// second column turns on Chess960, where castling rights are written as rook files.
TEST(Fen, RoundTrips) {
    const std::pair<const char*, bool> cases[] = {
        {StartFen, false},
        {KiwipeteFen, false},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false},
        {"8/8/8/8/8/8/8/K6k b - - 12 40", false},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
        {"1r2k2r/8/8/8/8/8/8/R3K1R1 b GAhb - 0 1", true},
    };
    for (auto [fen, chess960] : cases) {
        TestBoard board(fen, chess960);
        EXPECT_EQ(board.pos.to_fen(), fen);
        TestBoard again(board.pos.to_fen(), chess960);
        // Equal text alone could hide a field that to_fen leaves out, so the keys are compared
        // too, and then the stored key is compared with one recomputed from the board.
        EXPECT_EQ(again.pos.position_key(), board.pos.position_key()) << fen;
        EXPECT_EQ(recomputed_state(board.pos).positionKey, board.pos.position_key()) << fen;
    }
}

TEST(Fen, EnPassantSquareKeptOnlyWhenCapturePossible) {
    // The second column is the square expected after setup, with NoSquare where the one named in
    // the text is dropped.
    const std::pair<const char*, Square> cases[] = {
        // No black pawn can capture on e3.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", NoSquare},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", SqF6},
        // The double-stepped pawn shields the king from a bishop.
        {"4k3/5b2/8/3pP3/8/1K6/8/8 w - d6 0 1", NoSquare},
        // ... but on the en-passant file the capturing pawn takes its place.
        {"3rk3/8/8/3pP3/8/8/8/3K4 w - d6 0 1", SqD6},
        // Both pawns between king and rook: kept here, rejected by is_legal.
        {"8/8/8/K2pP2r/8/8/8/4k3 w - d6 0 1", SqD6},
        // Wrong rank for the side to move, square behind not empty, junk.
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f3 0 3", NoSquare},
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", NoSquare},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - z9 0 1", NoSquare},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d", NoSquare},
    };
    for (auto [fen, square] : cases) {
        TestBoard board(fen);
        EXPECT_EQ(board.pos.en_passant(), square) << fen;
        // A position that keeps its en-passant square also has a prior state linked behind it, and
        // one without the square has none.
        EXPECT_EQ(board.pos.state()->prior != nullptr, square != NoSquare) << fen;
    }

    // Both routes must drop e3, since no black pawn can take there. If only one kept it, the same
    // position would have two keys, and repetitions or stored results would not match.
    TestBoard played(StartFen);
    played.play("e2e4");
    TestBoard named("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(played.pos.to_fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(played.pos.position_key(), named.pos.position_key());
}

// The letters HAha and KQkq name the same rights here, so rights and key agree. The Chess960 flag
// alone decides which form to_fen writes, whichever form was read.
TEST(Fen, CastlingLetters) {
    TestBoard shredder("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", true);
    TestBoard standard("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true);
    EXPECT_EQ(shredder.pos.castle_rights(), AnyCastling);
    EXPECT_EQ(shredder.pos.position_key(), standard.pos.position_key());
    EXPECT_EQ(shredder.pos.to_fen(), "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1");
    EXPECT_EQ(shredder.pos.castle_rook_square(BlackQueenSide), SqA8);
    TestBoard plain("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", false);
    EXPECT_EQ(plain.pos.to_fen(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");

    // K finds the outermost rook from the h-file; Q from the a-file.
    TestBoard inner("4k3/8/8/8/8/8/8/1R2K1RR w KQ - 0 1", true);
    // Rooks stand on b1, g1 and h1 with the king on e1, so K must pass over g1 and choose h1. The
    // letter G below is the way to name the inner rook.
    EXPECT_EQ(inner.pos.castle_rook_square(WhiteKingSide), SqH1);
    EXPECT_EQ(inner.pos.castle_rook_square(WhiteQueenSide), SqB1);
    TestBoard named("4k3/8/8/8/8/8/8/1R2K1RR w G - 0 1", true);
    EXPECT_EQ(named.pos.castle_rook_square(WhiteKingSide), SqG1);

    // Letters naming no rook, or with the king off its back rank, grant nothing.
    for (const char* fen :
         {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "4k3/8/8/8/8/8/8/R3K3 w C - 0 1", "4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1"}) {
        TestBoard board(fen);
        EXPECT_EQ(board.pos.castle_rights(), NoCastling) << fen;
    }
}

// The ply counts half-moves from zero: twice the full moves before the current one, plus one if
// Black is to move. Move 20 with Black to move gives 2 * 19 + 1 = 39. Move number 0 or a missing
// one counts as move 1, so the ply never goes negative.
TEST(Fen, MoveCounters) {
    const std::pair<const char*, int> cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 0", 0}, {"4k3/8/8/8/8/8/8/4K3 b - - 0 0", 1},   {"4k3/8/8/8/8/8/8/4K3 w -", 0},
        {"4k3/8/8/8/8/8/8/4K3 b - - 3", 1},   {"4k3/8/8/8/8/8/8/4K3 b - - 3 20", 39},
    };
    for (auto [fen, ply] : cases)
        EXPECT_EQ(TestBoard(fen).pos.game_ply(), ply) << fen;
    TestBoard missing("4k3/8/8/8/8/8/8/4K3 b");
    EXPECT_EQ(missing.pos.to_fen(), "4k3/8/8/8/8/8/8/4K3 b - - 0 1");
}

// The first group of pieces belongs to the given colour and stands on rank 2, the second on rank
// 7, with a v between them optional. Passing Black swaps the colours but not the ranks, and White
// is to move in both results.
TEST(Fen, MaterialCode) {
    Position pos;
    PositionState state;
    pos.set_from_code("KRPKR", White, state);
    EXPECT_EQ(pos.to_fen(), "8/kr6/8/8/8/8/KRP5/8 w - - 0 10");
    pos.set_from_code("KRPvKR", Black, state);
    EXPECT_EQ(pos.to_fen(), "8/KR6/8/8/8/8/krp5/8 w - - 0 10");
}

TEST(Fen, MirrorTwiceRestores) {
    for (const char* fen : {StartFen, KiwipeteFen, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 5 30"}) {
        TestBoard board(fen);
        board.pos.mirror_colors();
        // Without this, a mirror that did nothing would pass the check that two mirrors restore
        // the position.
        EXPECT_NE(board.pos.to_fen(), fen);
        // The piece-square score is seen from one fixed side, so swapping the colours must negate
        // it exactly.
        EXPECT_EQ(board.pos.psq_score(), -TestBoard(fen).pos.psq_score());
        board.pos.mirror_colors();
        EXPECT_EQ(board.pos.to_fen(), fen);
    }
    // One mirror, spelled out: ranks are reversed and files kept, so f6 becomes f3, the side to
    // move changes, and both counters stay as they were.
    TestBoard board("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
    board.pos.mirror_colors();
    EXPECT_EQ(board.pos.to_fen(), "rnbqkbnr/pppp1ppp/8/8/3PpP2/8/PPP1P1PP/RNBQKBNR b KQkq f3 0 3");
}

// The hash key follows the fifty-move clock in steps, so that a result found with a low clock is
// not reused close to the draw. Below 14 it equals the position key; from there it changes every 8
// half-moves. Clock 22 is in step (22 - 14) / 8 = 1, and step 0, covering 14 to 21, already
// differs from the plain key.
TEST(Fen, HashKeyFiftyMoveAdjustment) {
    auto key_at = [](int clock) {
        return TestBoard("4k3/8/8/8/8/8/8/4K2R w K - " + std::to_string(clock) + " 50").pos.hash_key();
    };
    const Key base = TestBoard("4k3/8/8/8/8/8/8/4K2R w K - 0 50").pos.position_key();
    for (int clock = 0; clock < 14; ++clock)
        EXPECT_EQ(key_at(clock), base);
    EXPECT_NE(key_at(14), base);
    EXPECT_EQ(key_at(14), key_at(21));
    EXPECT_NE(key_at(21), key_at(22));
    EXPECT_EQ(key_at(22), key_at(29));
    EXPECT_EQ(key_at(22), base ^ fifty_key_adjust(1));
}

// True means fen_problem has no objection. The two e1 and h1 positions differ only in the side to
// move: White may be in check on its own turn, but not when Black is to move.
TEST(Fen, ProblemsThatCannotBeSearched) {
    const std::pair<const char*, bool> cases[] = {
        {StartFen, true},
        {"rnbqkbnr/ppppxpppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true}, // unknown letter skipped
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", true},        // counters missing
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1", true}, // bad en passant
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
        {"rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
        {"8/8/8/8/8/8/8/8/K6k w - - 0 1", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1", false},
        {"8/8/8/8/8/8/8/K6K w - - 0 1", false},
        {"8/8/8/8/8/8/8/7k w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"QQQQkQQQ/QQQQQQQQ/8/8/8/8/8/4K3 w - - 0 1", false},
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K2r b - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", true},
        {"", false},
    };
    for (auto [fen, fine] : cases)
        EXPECT_EQ(!fen_problem(fen).has_value(), fine) << fen << ": " << fen_problem(fen).value_or("");

    // The skipped letter takes up no square, so the rank still holds eight pawns and the start
    // position results.
    EXPECT_EQ(TestBoard("rnbqkbnr/ppppxpppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1").pos.to_fen(), StartFen);
}

// Mutated and random FEN text: setting it up never goes out of bounds, and
// whatever fen_problem accepts can be searched (generated, made, unmade).
TEST(Fen, ArbitraryTextIsSafe) {
    const std::string alphabet = "pnbrqkPNBRQK0123456789/ wb-KQkqABCDEFGHabcdefgh+x";
    const std::string seeds[] = {StartFen, KiwipeteFen, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                                 "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"};
    // The fixed seed and the plain remainders give the same texts in each run, so a failure can be
    // repeated.
    std::mt19937 rng(5);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string fen = seeds[round % 4];
        if (round % 5 == 0) {
            // Every fifth round is pure noise of 0 to 89 characters, the empty text included; the
            // other rounds make one to three edits to a valid FEN.
            fen.resize(rng() % 90);
            for (char& c : fen)
                c = alphabet[rng() % alphabet.size()];
        } else
            for (int edits = 1 + rng() % 3; edits > 0; --edits) {
                // The position may equal the length, which lets an insertion append. Erasing and
                // overwriting must skip that value, as no character is there.
                const size_t at = rng() % (fen.size() + 1);
                const char c = alphabet[rng() % alphabet.size()];
                switch (rng() % 3) {
                case 0: fen.insert(at, 1, c); break;
                case 1:
                    if (at < fen.size())
                        fen.erase(at, 1);
                    break;
                default:
                    if (at < fen.size())
                        fen[at] = c;
                }
            }
        for (bool chess960 : {false, true}) {
            // Setup and writing come before the fen_problem check on purpose, so that refused
            // texts go through them as well.
            TestBoard board(fen, chess960);
            const std::string written = board.pos.to_fen();
            if (fen_problem(fen))
                continue;
            ++accepted;
            // Writing an accepted position must not turn it into one that is refused.
            EXPECT_FALSE(fen_problem(written)) << fen << " -> " << written;
            // The count is ignored: the walk is run for its making and unmaking of moves, and the
            // comparison after the loop shows that the board came back unchanged.
            perft_count(board.pos, 2);
            for (const ScoredMove& m : MoveList<Legal>(board.pos))
                board.pos.exchange_at_least(m.move, 0);
            EXPECT_EQ(board.pos.to_fen(), written);
        }
    }
    // Guards against a test that passes because nearly every text was refused and the inner checks
    // hardly ran.
    EXPECT_GT(accepted, 1000);
}

TEST(FenTranscript, BoardDisplay) {
    const std::string output = run_engine("position fen 8/8/8/3pP3/8/8/8/K6k w - d6 3 40\\nd\\n");
    const std::string expected = "\n"
                                 " +---+---+---+---+---+---+---+---+\n"
                                 " |   |   |   |   |   |   |   |   | 8\n"
                                 " +---+---+---+---+---+---+---+---+\n"
                                 " |   |   |   |   |   |   |   |   | 7\n"
                                 " +---+---+---+---+---+---+---+---+\n"
                                 " |   |   |   |   |   |   |   |   | 6\n"
                                 " +---+---+---+---+---+---+---+---+\n"
                                 " |   |   |   | p | P |   |   |   | 5\n"
                                 " +---+---+---+---+---+---+---+---+\n"
                                 " |   |   |   |   |   |   |   |   | 4\n"
                                 " +---+---+---+---+---+---+---+---+\n"
                                 " |   |   |   |   |   |   |   |   | 3\n"
                                 " +---+---+---+---+---+---+---+---+\n"
                                 " |   |   |   |   |   |   |   |   | 2\n"
                                 " +---+---+---+---+---+---+---+---+\n"
                                 " | K |   |   |   |   |   |   | k | 1\n"
                                 " +---+---+---+---+---+---+---+---+\n"
                                 "   a   b   c   d   e   f   g   h\n"
                                 "\n"
                                 "Fen: 8/8/8/3pP3/8/8/8/K6k w - d6 3 40\n"
                                 "Key: ";
    // This has to stop the test on failure, because the later substr from expected.size() throws
    // if the output is shorter than that.
    ASSERT_EQ(output.substr(0, expected.size()), expected);
    TestBoard board("8/8/8/3pP3/8/8/8/K6k w - d6 3 40");
    char key[32];
    std::snprintf(key, sizeof key, "%016llX", static_cast<unsigned long long>(board.pos.hash_key()));
    // Comparing the whole remainder also proves that nothing follows the empty list of checkers.
    EXPECT_EQ(output.substr(expected.size()), std::string(key) + "\nCheckers: \n");

    const std::string check = run_engine("position fen 4k3/8/8/8/8/8/3q4/4K2R w K - 0 1\\nd\\n");
    EXPECT_NE(check.find("\nCheckers: d2 \n"), std::string::npos) << check;
}

TEST(FenTranscript, BadFenKeepsPreviousPosition) {
    const std::string output = run_engine("position startpos moves e2e4\\n"
                                          "position fen 8/8/8/8/8/8/8/K6K w - - 0 1\\n"
                                          "d\\n");
    const auto info = output.find("info string ");
    ASSERT_NE(info, std::string::npos) << output;
    // The refused FEN must be reported exactly once; the board shown afterwards is still the one
    // after e2e4.
    EXPECT_EQ(output.find("info string ", info + 1), std::string::npos);
    EXPECT_NE(output.find("exactly one king"), std::string::npos) << output;
    EXPECT_NE(output.find("Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"), std::string::npos);
}

TEST(FenTranscript, FlipMirrorsTheLoopPosition) {
    const std::string output = run_engine("position startpos moves e2e4\\nflip\\nd\\n");
    EXPECT_NE(output.find("Fen: rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), std::string::npos)
        << output;
}

// The list ends at the first move that cannot be read, so g1f3 after xx is not played. A capital
// promotion letter is accepted, but capital square names are not. Standard castling is written as
// the king's two-square step, and e1h1 leaves the board as it was.
TEST(FenTranscript, MovesList) {
    const std::pair<const char*, const char*> cases[] = {
        {"position startpos moves e2e4 e7e5 xx g1f3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves", "8/8/8/8/8/8/8/K6k w - - 0 1"},
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8Q", "Q3k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves A7A8q", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1"},
        {"position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        {"position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1h1", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
    };
    for (auto [command, fen] : cases) {
        const std::string output = run_engine(std::string(command) + "\\nd\\n");
        EXPECT_NE(output.find(std::string("Fen: ") + fen), std::string::npos) << command << output;
    }
    // With the Chess960 option on, the king-to-rook form e1h1 castles, and the king and rook still
    // end on g1 and f1.
    const std::string chess960 = run_engine("setoption name UCI_Chess960 value true\\n"
                                            "position fen 4k3/8/8/8/8/8/8/4K2R w H - 0 1 moves e1h1\\nd\\n");
    EXPECT_NE(chess960.find("Fen: 4k3/8/8/8/8/8/8/5RK1 b - - 1 1"), std::string::npos) << chess960;
}

} // namespace
