/*
 * Makes reproducible training records for the tests: it picks a built-in position, thins it out,
 * packs it and fills in the other fields from one seeded generator, so that equal arguments give
 * equal records. It also builds the temporary paths.
 */
#include "test_records.h"

#include <unistd.h>

#include <filesystem>
#include <random>

#include "common/fen_board.h"

using namespace Training;

std::vector<TrainingRecord> make_test_records(int count, uint64_t seed) {
    static const char* const Fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bqk2r/pppnbppp/3p1n2/4P3/2B1P3/2N2N2/PPP2PPP/R1BQK2R b KQkq - 0 6",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - - 12 40",
        "4k3/8/8/3q4/8/8/8/4K2R w - - 0 1",
    };
    std::mt19937_64 rng(seed);
    std::vector<TrainingRecord> records;
    while (int(records.size()) < count) {
        FenBoard board;
        parse_fen_board(Fens[rng() % std::size(Fens)], board);
        // Kings stay, because unpack_board refuses a board that lacks one; any other piece goes
        // with a chance of one in four.
        for (Piece& pc : board.mailbox)
            if (pc != NoPiece && type_of(pc) != King && rng() % 4 == 0)
                pc = NoPiece;
        TrainingRecord r;
        pack_board(board.mailbox, rng() % 2 ? White : Black, r);
        // Remainders 0 to 1600 become scores from -800 to 800.
        r.score = int16_t(int(rng() % 1601) - 800);
        r.result = int8_t(int(rng() % 3) - 1);
        r.halfmoveClock = uint8_t(rng() % 30);
        r.ply = uint16_t(rng() % 200);
        records.push_back(r);
    }
    return records;
}

std::string temporary_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("quillon_" + name + "_" + std::to_string(getpid()))).string();
}
