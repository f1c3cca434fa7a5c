// Classical evaluation speed: evaluates a fixed list of positions (the bench
// positions and positions from seeded random games played from them) over and
// over, and prints evaluations per second. Counts heap allocations made while
// timing, which must be zero.
//
//     eval_bench [rounds]      default: 2000 rounds over the list
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "eval/classical.h"
#include "eval/endgames.h"
#include "eval/kpk_bitbase.h"
#include "eval/psqt.h"
#include "eval/thread_context.h"
#include "movegen/movegen.h"
#include "position/position.h"
#include "uci/bench.h"

namespace {

std::atomic<long> allocationCount{0};

struct Board {
    PositionState state;
    Position pos;
};

// Each bench position and the positions of two 24-ply random games from it.
std::vector<std::string> benchmark_fens() {
    std::vector<std::string> fens;
    std::mt19937 rng(7);
    for (const std::string& fen : DefaultBenchPositions) {
        // Commands and the Chess960 entry (it carries a moves tail) are not plain positions.
        if (fen.find("setoption") != std::string::npos || fen.find(" moves ") != std::string::npos)
            continue;
        fens.push_back(fen);
        for (int game = 0; game < 2; ++game) {
            std::deque<PositionState> states(1);
            Position pos;
            pos.set_from_fen(fen, false, states.back(), nullptr);
            for (int ply = 0; ply < 24; ++ply) {
                const MoveList<Legal> moves(pos);
                if (moves.size() == 0)
                    break;
                pos.make_move(moves.begin()[rng() % moves.size()], states.emplace_back());
                fens.push_back(pos.to_fen());
            }
        }
    }
    return fens;
}

} // namespace

void* operator new(std::size_t size) {
    ++allocationCount;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char* argv[]) {
    init_piece_square_tables();
    init_bitboards();
    init_position_tables();
    Eval::init_kpk_bitbase();
    Eval::register_endgames();

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    ThreadContext thread;
    const std::vector<std::string> fens = benchmark_fens();
    std::deque<Board> boards(fens.size());
    for (size_t i = 0; i < fens.size(); ++i)
        boards[i].pos.set_from_fen(fens[i], false, boards[i].state, &thread);

    // One untimed pass fills the material and pawn tables, as a search would.
    long checksum = 0;
    for (const Board& b : boards)
        checksum += Eval::classical_value(b.pos);

    const long allocationsBefore = allocationCount;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const Board& b : boards)
            checksum += Eval::classical_value(b.pos);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long allocations = allocationCount - allocationsBefore;

    const double evaluations = double(rounds) * double(boards.size());
    std::printf("Positions     : %zu\nEvaluations   : %.0f\nTime          : %.3f s\nEvaluations/s : %.0f\n"
                "Allocations   : %ld\nChecksum      : %ld\n",
                boards.size(), evaluations, seconds, evaluations / seconds, allocations, checksum);
    return allocations == 0 ? 0 : 1;
}
