// Perft benchmark: counts the move paths from a position and prints nodes,
// time and nodes per second.
//
//     perft_bench [depth [fen]]      defaults: depth 7, the start position
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/bitboard.h"
#include "eval/psqt.h"
#include "movegen/perft.h"
#include "position/fen_check.h"
#include "position/position.h"

int main(int argc, char* argv[]) {
    init_piece_square_tables();
    init_bitboards();
    init_position_tables();

    const int depth = argc > 1 ? std::atoi(argv[1]) : 7;
    std::string fen = StartFen;
    if (argc > 2) {
        fen.clear();
        for (int i = 2; i < argc; ++i)
            fen += std::string(argv[i]) + " ";
    }
    if (const auto problem = fen_problem(fen)) {
        std::fprintf(stderr, "perft_bench: %s\n", problem->c_str());
        return 1;
    }

    PositionState state;
    Position pos;
    pos.set_from_fen(fen, false, state, nullptr);

    const auto start = std::chrono::steady_clock::now();
    const uint64_t nodes = perft_count(pos, depth);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("Position : %s\nDepth    : %d\nNodes    : %llu\nTime     : %.3f s\nNodes/s  : %.0f\n", fen.c_str(),
                depth, static_cast<unsigned long long>(nodes), seconds, nodes / seconds);
    return 0;
}
