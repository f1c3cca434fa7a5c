#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "datagen/opening_book.h"
#include "datagen/self_play.h"
#include "position/fen_check.h"
#include "test_records.h"
#include "uci/position_command.h"

using namespace Training;

namespace {

// Rebuilds a FEN from an unpacked record, from rank 8 down, with a1 at index 0. Castling rights
// and en passant become dashes and the counters 0 1, which is enough for finding out whether the
// side to move is in check.
std::string board_fen(const RecordBoard& board) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece pc = board.mailbox[rank * 8 + file];
            if (pc == NoPiece) {
                ++empty;
                continue;
            }
            if (empty)
                fen += char('0' + empty), empty = 0;
            fen += PieceChars[pc];
        }
        if (empty)
            fen += char('0' + empty);
        if (rank)
            fen += '/';
    }
    return fen + (board.sideToMove == White ? " w - - 0 1" : " b - - 0 1");
}

// Gives the status from the shell, 0 on success. Only standard output is redirected, replacing
// what the file held; error output still shows among the test's own.
int run(const std::string& command, const std::string& output = "/dev/null") {
    return std::system((command + " > " + output).c_str());
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// Each refused case breaks one rule: the move captures or promotes, the side to move is in check,
// or the score is a mate score. The last row sits one point inside the limit and is still
// recorded.
TEST(SelfPlay, OnlyQuietPositionsWithEvaluatedScoresAreRecorded) {
    struct Case {
        const char* fen;
        const char* move;
        int score;
        bool recordable;
    } cases[] = {
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4e5", 50, true},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 50, false}, // capture
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 50, false}, // en passant
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", 900, false},  // under-promotion
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 900, true},    // castling takes nothing
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1f1", -900, false}, // in check
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e1e2", mate_in(9), false},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e1e2", -TbWinInMaxPlyValue + 1, true},
    };
    for (const Case& c : cases) {
        PositionState state;
        Position pos;
        pos.set_from_fen(c.fen, false, state, nullptr);
        const Move m = to_move(pos, c.move);
        // A move text that matches nothing must stop the test here, or a row expecting false could
        // pass for the wrong reason.
        ASSERT_NE(m, NoMove) << c.fen << " " << c.move;
        EXPECT_EQ(is_recordable(pos, m, Value(c.score)), c.recordable) << c.fen << " " << c.move;
    }
}

// The counters come from hmvc and fmvn where given, from the fifth and sixth fields where these
// are numbers, and are 0 and 1 otherwise. A line with only three fields gives an empty string.
TEST(SelfPlay, EpdLinesBecomeFens) {
    EXPECT_EQ(epd_to_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 hmvc 0; fmvn 1; c0 \"B00\"; ce 30;"),
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(epd_to_fen("8/8/8/8/8/8/8/K1k5 w - - 7 40"), "8/8/8/8/8/8/8/K1k5 w - - 7 40");
    EXPECT_EQ(epd_to_fen("8/8/8/8/8/8/8/K1k5 w - - c0 \"x\";"), "8/8/8/8/8/8/8/K1k5 w - - 0 1");
    EXPECT_EQ(epd_to_fen("8/8/8 w"), "");
}

// The distinct positions after 0, 1, 2 and 3 plies are 1, 20, 400 and 5362.
// Those nearest the initial position come first, and their move counters are
// kept: after two plies the halfmove clock is 0 wherever black moved a pawn
// (16 x 20 positions).
TEST(SelfPlay, StartTreeHasEveryDistinctPositionOnce) {
    const std::vector<std::string> tree = start_tree(3);
    ASSERT_EQ(tree.size(), 1u + 20 + 400 + 5362);
    EXPECT_EQ(tree[0], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // 421 is 1 + 20 + 400: the shallower tree must be exactly the front of the deeper one.
    EXPECT_EQ(start_tree(2), std::vector<std::string>(tree.begin(), tree.begin() + 421));
    for (const std::string& fen : tree)
        ASSERT_FALSE(fen_problem(fen)) << fen;
    // Skips the first 21 positions to look at those after two plies. Black's other four first
    // moves are knight moves, which leave the clock above 0.
    EXPECT_EQ(std::count_if(tree.begin() + 21, tree.begin() + 421,
                            [](const std::string& fen) { return fen.ends_with(" w KQkq - 0 2"); }),
              16 * 20);
}

// The standard numbering: 0 is BBQNNRKR, 518 the initial position of chess,
// 959 RKRNNQBB. Every start has its bishops on squares of both colours and
// its king between its rooks, and black mirrors white. The 18 with the king
// on e1 and the rooks in the corners castle by the rules of chess.
TEST(SelfPlay, Chess960StartsAreTheNineHundredSixty) {
    const std::vector<std::string> starts = chess960_starts();
    ASSERT_EQ(starts.size(), 960u);
    EXPECT_EQ(starts[0], "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1");
    EXPECT_EQ(starts[518], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(starts[959], "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1");
    EXPECT_EQ(std::set<std::string>(starts.begin(), starts.end()).size(), 960u);
    int chessCastling = 0;
    for (const std::string& fen : starts) {
        const std::string white = fen.substr(fen.rfind('/') + 1, 8);
        std::string black = fen.substr(0, 8);
        std::transform(black.begin(), black.end(), black.begin(), [](char c) { return char(std::toupper(c)); });
        EXPECT_EQ(black, white) << fen;
        const std::size_t b1 = white.find('B'), b2 = white.rfind('B');
        EXPECT_NE(b1 % 2, b2 % 2) << fen;
        EXPECT_TRUE(white.find('R') < white.find('K') && white.find('K') < white.rfind('R')) << fen;
        EXPECT_FALSE(fen_problem(fen)) << fen;
        const bool cornersAndE = white[0] == 'R' && white[4] == 'K' && white[7] == 'R';
        EXPECT_EQ(needs_chess960_rules(fen), !cornersAndE) << fen;
        chessCastling += cornersAndE;
    }
    EXPECT_EQ(chessCastling, 18);
}

// Chess960's rules are needed while a side may castle with its king or rook
// away from the squares of chess, and not once those rights are gone.
TEST(SelfPlay, Chess960RulesFollowTheCastlingPieces) {
    const struct {
        const char* fen;
        bool chess960;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false}, {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", false},
        {"1r4kr/8/8/8/8/8/8/1R4KR w KQkq - 0 1", true},  {"1r4kr/8/8/8/8/8/8/1R4KR w - - 0 1", false},
        {"r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1", false}, {"r3k1r1/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true},
        {"rk5r/8/8/8/8/8/8/4K3 b kq - 0 1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(needs_chess960_rules(c.fen), c.chess960) << c.fen;
}

// The real program on a tiny run with the built-in network, then resumed to a
// larger total with the classical evaluation; the recipe and the store
// summary tell both runs apart.
TEST(Datagen, TinyRunGivesConsistentRecordsAndResumeAppends) {
    const std::filesystem::path dir = temporary_path("datagen");
    std::filesystem::create_directories(dir);
    const std::string openings = (dir / "openings.epd").string(), output = (dir / "games.bin").string();
    // Every game starts at ply 4, without random moves, so a game's records
    // begin at a ply no later than the last record of the game before.
    std::ofstream(openings)
        << "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - hmvc 2; fmvn 3; c0 \"C44\";\n"
           "rnbqkb1r/pppp1ppp/5n2/4p3/2P5/2N5/PP1PPPPP/R1BQKBNR w KQkq - hmvc 2; fmvn 3; c0 \"A27\";\n"
           "rnbqkbnr/pp2pppp/3p4/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - hmvc 0; fmvn 3; c0 \"B50\";\n";
    const std::string command = std::string(DATAGEN_BINARY) + " --output " + output + " --openings " + openings
                                + " --nodes 400 --threads 2 --seed 7 --random-plies 0 --positions ";
    ASSERT_EQ(run(command + "300"), 0);

    std::vector<TrainingRecord> first, records;
    std::string error;
    ASSERT_TRUE(read_records(output, first, error)) << error;
    ASSERT_EQ(first.size(), 300u);
    ASSERT_EQ(run(command + "500 --eval classical"), 0);
    ASSERT_TRUE(read_records(output, records, error)) << error;
    ASSERT_EQ(records.size(), 500u);
    EXPECT_EQ(std::memcmp(first.data(), records.data(), first.size() * sizeof(TrainingRecord)), 0);

    // A dot does not match a line break in these patterns, so .* stays within one recipe line. The
    // from= value is the number of records already there when a run starts, 0 and then 300.
    const std::string recipe = read_text(output + ".recipe");
    EXPECT_TRUE(std::regex_search(recipe, std::regex("^run \\S+ eval=hybrid network=built-in#[0-9a-f]{12} nodes=400 "
                                                     "seed=7 .* from=0\n")))
        << recipe;
    EXPECT_TRUE(std::regex_search(recipe, std::regex("\nend \\S+ records=300 added=300 ")));
    EXPECT_TRUE(
        std::regex_search(recipe, std::regex("\nrun \\S+ eval=classical network=none nodes=400 .* from=300\n")));
    EXPECT_TRUE(std::regex_search(recipe, std::regex("\nend \\S+ records=500 added=200 ")));

    const std::string summary = (dir / "summary.txt").string();
    // The shell creates summary.txt in the same folder before the program looks there, beside the
    // openings and the recipe, yet only games.bin may be counted.
    ASSERT_EQ(run(std::string(DATAGEN_BINARY) + " summary " + dir.string(), summary), 0);
    EXPECT_TRUE(std::regex_search(read_text(summary), std::regex("\\b500  games.bin  eval=hybrid .*; eval=classical")))
        << read_text(summary);
    EXPECT_TRUE(std::regex_search(read_text(summary), std::regex("\\b500  positions in 1 files")));

    // Start values that no record has: a lastPly above every ply makes the first record open a
    // game, which replaces the impossible result 2.
    int games = 0, gameResult = 2, lastPly = 1 << 20;
    for (const TrainingRecord& r : records) {
        RecordBoard board;
        ASSERT_TRUE(unpack_board(r, board));
        PositionState state;
        Position pos;
        pos.set_from_fen(board_fen(board), false, state, nullptr);
        EXPECT_FALSE(pos.checkers()) << board_fen(board);
        EXPECT_LT(std::abs(r.score), TbWinInMaxPlyValue);
        ASSERT_GE(r.result, -1);
        ASSERT_LE(r.result, 1);
        // Records of one game come together with rising plies and one result.
        const int whiteResult = r.sideToMove == White ? r.result : -r.result;
        // A ply that does not rise marks a new game: plies 4, 9, 15, 4 are two games. Results are
        // stored from the mover's side, so a white win is 1 with white to move and -1 with black,
        // and both have become 1 here.
        if (r.ply <= lastPly)
            ++games, gameResult = whiteResult;
        EXPECT_EQ(whiteResult, gameResult) << "record at ply " << r.ply;
        lastPly = r.ply;
    }
    EXPECT_GE(games, 3);
    std::filesystem::remove_all(dir);
}

// A run stopped by a signal before its total says so and fails, so a script
// never takes a short file for a finished one; run again, it goes on.
TEST(Datagen, StoppedRunReportsItsShortfall) {
    const std::filesystem::path dir = temporary_path("stopped");
    std::filesystem::create_directories(dir);
    const std::string openings = (dir / "openings.epd").string(), output = (dir / "data.bin").string();
    const std::string log = (dir / "log.txt").string();
    std::ofstream(openings) << "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3\n";
    const std::string command = std::string(DATAGEN_BINARY) + " --output " + output + " --openings " + openings
                                + " --nodes 300 --threads 1 --report-seconds 1 --positions 100000000";
    const int status = std::system(("timeout --preserve-status -s TERM 3 " + command + " > " + log + " 2>&1").c_str());
    EXPECT_NE(status, 0) << read_text(log);
    EXPECT_TRUE(std::regex_search(read_text(log), std::regex("stopped before the end: \\d+ of 100000000 positions; "
                                                             "run the same command again to go on")))
        << read_text(log);
    std::filesystem::remove_all(dir);
}

// An MPI job of three ranks on this machine: one shard per rank with its
// share of the positions, one progress line for the whole job, and a resumed
// job that tops every shard up; resumed on two ranks, the third shard still
// counts towards the total.
TEST(Datagen, MpiJobWritesOneShardPerRank) {
    if (!DATAGEN_WITH_MPI)
        GTEST_SKIP() << "datagen was built without Open MPI (libopenmpi-dev missing, or the thread sanitizer's build)";
    if (run("command -v mpirun") != 0)
        GTEST_SKIP() << "mpirun not found (openmpi-bin)";
    const std::filesystem::path dir = temporary_path("mpi");
    std::filesystem::create_directories(dir);
    const std::string openings = (dir / "openings.epd").string(), output = (dir / "data.bin").string();
    const std::string log = (dir / "log.txt").string();
    std::ofstream(openings) << "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3\n";
    // Root may start MPI jobs here; the leak checker knows nothing of Open MPI's own allocations.
    auto command = [&](int ranks) {
        return "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 ASAN_OPTIONS=detect_leaks=0 "
               "mpirun --oversubscribe --bind-to none -np "
               + std::to_string(ranks) + " " + DATAGEN_BINARY + " --output " + output + " --openings " + openings
               + " --nodes 300 --threads 1 --report-seconds 1 --positions ";
    };
    auto shard_sizes = [&] {
        std::vector<std::size_t> sizes;
        std::string error;
        for (int rank = 0; rank < 3; ++rank) {
            std::vector<TrainingRecord> records;
            EXPECT_TRUE(read_records(output + "." + std::to_string(rank), records, error)) << error;
            sizes.push_back(records.size());
        }
        return sizes;
    };

    ASSERT_EQ(run(command(3) + "3001", log), 0) << read_text(log);
    EXPECT_EQ(shard_sizes(), (std::vector<std::size_t>{1001, 1000, 1000}));
    EXPECT_TRUE(std::regex_search(read_text(log), std::regex("on each of 3 ranks")));
    EXPECT_TRUE(std::regex_search(read_text(log), std::regex("\ndatagen: 3001 / 3001 positions")));

    ASSERT_EQ(run(command(3) + "4500", log), 0) << read_text(log);
    EXPECT_EQ(shard_sizes(), (std::vector<std::size_t>{1500, 1500, 1500}));
    EXPECT_TRUE(std::regex_search(read_text(output + ".2.recipe"), std::regex("rank=2/3 from=1000\n")));

    ASSERT_EQ(run(command(2) + "6000", log), 0) << read_text(log);
    EXPECT_EQ(shard_sizes(), (std::vector<std::size_t>{2250, 2250, 1500}));
    EXPECT_TRUE(std::regex_search(read_text(log), std::regex("holds 4500 of 6000 positions")));
    EXPECT_TRUE(std::regex_search(read_text(log), std::regex("\ndatagen: 6000 / 6000 positions")));
    std::filesystem::remove_all(dir);
}
