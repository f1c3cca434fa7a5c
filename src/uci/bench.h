// The benchmark: a fixed list of searches (or evaluations) run through the
// ordinary command handlers, with node count and speed reported on stderr.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

class Position;

// The built-in list: FENs (some with a moves tail) and "setoption" command lines.
extern const std::vector<std::string> DefaultBenchPositions;

// Arguments: hash MiB, threads, limit value, positions ("default", "current"
// or a file of FENs), limit type (a go limit word or "eval"), evaluation
// ("classical", "NNUE" or "mixed"). Missing words take their defaults. An
// unreadable position file ends the process. A limit that would let a search
// run on until stop (see bench_limit_problem) is refused with one info
// string line and an empty list.
std::vector<std::string> build_benchmark(const Position& pos, std::istringstream& args);

// Empty when every search of a benchmark with this limit ends by itself:
// the type is depth, nodes, movetime, perft, wtime, btime or eval, and the
// value (unused by eval) is a positive whole number. Else the reason.
std::optional<std::string> bench_limit_problem(const std::string& limitType, const std::string& limit);

// What the run needs from the command loop.
struct BenchCommands {
    std::function<void(const std::string&)> execute; // runs one command line
    std::function<std::string()> current_fen;        // FEN of the loop's position
    std::function<uint64_t()> finish_search;         // waits for the search; the nodes it searched
};

void run_benchmark(const std::vector<std::string>& commands, const BenchCommands& loop);
