// Network micro-benchmark: nanoseconds per full accumulator refresh,
// incremental update and forward pass, for the build's own code paths and
// for the portable ones, on a network with seeded random parameters; then
// the same work on real positions through the state chain.
//
//     nnue_bench [iterations [network file]]
//                               the file, if given, serves the real positions
//                               (a trained network's activations, not seeded ones);
//                               "built-in" takes the program's own network as the
//                               engine does, its transformer read in place
//     nnue_bench write <file>   writes a network file with seeded parameters
//                               of the same ranges, for `bench` with EvalFile

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>

#include "core/bitboard.h"
#include "eval/psqt.h"
#include "movegen/movegen.h"
#include "nnue/evaluate_network.h"
#include "nnue/feature_transformer.h"
#include "nnue/inference.h"
#include "nnue/kernel_paths.h"
#include "nnue/network_file.h"
#include "nnue/nnue.h"
#include "position/position.h"

using namespace Eval::NNUE;

namespace {

// One state feeds every random draw in the program and starts from a fixed value, so runs with the
// same arguments repeat their numbers. Adding or reordering draws changes all later networks,
// workloads and positions.
uint64_t rng_state = 0x1234567;
// SplitMix64: the state advances by a constant, and the shifts and multiplications mix a copy of
// it into the result.
uint64_t next_random() {
    uint64_t z = (rng_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// Both ends are included: -20 and 60 give a remainder of 0 to 80 added to -20. hi must not be
// below lo.
int random_between(int lo, int hi) { return lo + int(next_random() % uint64_t(hi - lo + 1)); }

// Transformer weights small enough that accumulators sit in the clipped
// range as a trained network's do; hidden weights within +-`hiddenRange`.
// Bucketed, every stack seeded in turn; the micro-benchmarks use stack 0.
Network random_network(int hiddenRange) {
    Network net = make_zeroed_network();
    for (int16_t& b : net.transformer->biases)
        b = int16_t(random_between(-20, 60));
    for (auto& row : net.transformer->weights)
        for (int16_t& w : row)
            w = int16_t(random_between(-12, 12));
    auto fill_hidden = [&](auto& layer) {
        for (int32_t& b : layer.biases)
            b = random_between(-2000, 2000);
        int8_t weights[std::size(layer.weights)];
        for (int8_t& w : weights)
            w = int8_t(random_between(-hiddenRange - 1, hiddenRange));
        arrange_hidden_layer(layer, weights);
    };
    for (int i = 0; i < LayerStackCount; ++i) {
        LayerStack& stack = net.stack(i);
        fill_hidden(stack.hidden1);
        fill_hidden(stack.hidden2);
        stack.output.bias = random_between(-1000, 1000);
        for (int8_t& w : stack.output.weights)
            w = int8_t(random_between(-128, 127));
    }
    net.layerStackCount = LayerStackCount;
    return net;
}

// Writes the low bytes of v, least significant first, whatever the byte order of the host.
// Negative values arrive converted to uint32_t and keep their two's complement form: -20 in two
// bytes becomes EC FF.
void put(std::ostream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(char((v >> (8 * i)) & 0xFF));
}

// The file counterpart of random_network(24): same ranges, file order.
bool write_seeded_network(const char* path) {
    std::ofstream out(path, std::ios::binary);
    const std::string description = "seeded benchmark network";
    put(out, NetworkVersion, 4);
    put(out, NetworkHash, 4);
    // The description is preceded by its length in bytes and has no terminator.
    put(out, uint32_t(description.size()), 4);
    out << description;
    put(out, TransformerHash, 4);
    for (int i = 0; i < HalfWidth; ++i)
        put(out, uint32_t(random_between(-20, 60)), 2);
    for (long i = 0; i < long(FeatureCount) * HalfWidth; ++i)
        put(out, uint32_t(random_between(-12, 12)), 2);
    put(out, LayerStackHash, 4);
    // The two hidden layers in turn: the first takes TransformedWidth inputs, the second the
    // HiddenWidth outputs of the first. In both, the biases come before the weights.
    for (const int inputs : {TransformedWidth, HiddenWidth}) {
        for (int i = 0; i < HiddenWidth; ++i)
            put(out, uint32_t(random_between(-2000, 2000)), 4);
        for (int i = 0; i < HiddenWidth * inputs; ++i)
            put(out, uint32_t(random_between(-25, 24)), 1);
    }
    // The output layer has a single bias and one weight for each output of the second hidden
    // layer.
    put(out, uint32_t(random_between(-1000, 1000)), 4);
    for (int i = 0; i < HiddenWidth; ++i)
        put(out, uint32_t(random_between(-128, 127)), 1);
    // If the file could not be opened, the stream stays in its failed state, the puts write
    // nothing and the result is false.
    return bool(out);
}

// The timed calls pick their input with i % Samples, so they rotate through 64 different inputs
// instead of repeating one.
constexpr int Samples = 64;

// Inputs prepared before timing starts, so that the kernels are measured without the cost of
// drawing indices. The halves are aligned to 32 bytes, like the output buffer in run.
struct Workload {
    FeatureIndexList active[Samples];                  // 30 pieces
    FeatureIndexList removed[Samples], added[Samples]; // a quiet move
    struct alignas(32) Halves {
        int16_t values[2][HalfWidth];
    } halves[Samples];
};

Workload make_workload(const Network& net) {
    Workload w{};
    // Each king square has 641 indices, of which offset 0 is not drawn here. Square 4 gives a base
    // of 2564, so the features lie between 2565 and 3204.
    const uint32_t bucket = 4 * 641; // own king on e1
    for (int i = 0; i < Samples; ++i) {
        for (int k = 0; k < 30; ++k)
            w.active[i].push_back(bucket + random_between(1, 640));
        w.removed[i].push_back(bucket + random_between(1, 640));
        w.added[i].push_back(bucket + random_between(1, 640));
        for (int p = 0; p < 2; ++p)
            refresh_accumulator(*net.transformer, w.active[(i + p) % Samples], w.halves[i].values[p]);
    }
    return w;
}

// Best of many short rounds, which filters out interruptions and the
// slower spells of a shared machine.
template <typename Body>
double nanoseconds_per_call(int iterations, Body body) {
    constexpr int Rounds = 25;
    // An untimed warm-up of a tenth of the iterations, which brings code and data into the caches.
    for (int i = 0; i < iterations / 10; ++i)
        body(i);
    double best = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        // The iterations are divided among the rounds: 2,000,000 make 25 rounds of 80,000 calls.
        // At least 25 are needed for a round to have a call. The index restarts at 0, so each
        // round does the same work and the rounds can be compared.
        for (int i = 0; i < iterations / Rounds; ++i)
            body(i);
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / (iterations / Rounds));
    }
    return best;
}

// Receives the sum of the results. A store to a volatile has to be carried out, which keeps the
// compiler from dropping the timed calls as unused.
volatile int64_t sink;

void run(const char* networkName, const Network& net, int iterations) {
    Workload w = make_workload(net);
    const LayerStack& stack = net.stack(0);
    std::printf("network with %s: %d + %d saturation fixes, 16-bit blocks of %d + %d groups\n", networkName,
                stack.hidden1.fixCount, stack.hidden2.fixCount, stack.hidden1.simdBlockGroups,
                stack.hidden2.simdBlockGroups);
    std::printf("  %-10s %12s %12s %14s %16s\n", "path", "refresh ns", "update ns", "forward ns", "update+fwd ns");
    for (const KernelPath& p : KernelPaths) {
        alignas(32) int16_t out[HalfWidth];
        int64_t check = 0;
        const double refresh = nanoseconds_per_call(iterations, [&](int i) {
            p.refresh(*net.transformer, w.active[i % Samples], out);
            check += out[i % HalfWidth];
        });
        const double update = nanoseconds_per_call(iterations, [&](int i) {
            const int s = i % Samples;
            p.update(*net.transformer, w.halves[s].values[0], w.removed[s], w.added[s], out);
            check += out[i % HalfWidth];
        });
        const double forward = nanoseconds_per_call(iterations, [&](int i) {
            const auto& h = w.halves[i % Samples];
            check += p.forward(stack, h.values[0], h.values[1]);
        });
        const double both = nanoseconds_per_call(iterations, [&](int i) {
            auto& h = w.halves[i % Samples];
            p.update(*net.transformer, h.values[0], w.removed[i % Samples], w.added[i % Samples], out);
            check += p.forward(stack, out, h.values[1]);
        });
        sink = check;
        std::printf("  %-10s %12.1f %12.1f %14.1f %16.1f\n", p.name, refresh, update, forward, both);
    }
}

// Positions of a seeded random game from the start position, each with one
// quiet move (not a king move) to make from it.
struct PositionSample {
    std::string fen;
    Move quiet;
};

std::vector<PositionSample> sample_positions() {
    std::vector<PositionSample> samples;
    std::deque<PositionState> states(1);
    Position pos;
    pos.set_from_fen(StartFen, false, states.back(), nullptr);
    for (int ply = 0; ply < 40; ++ply) {
        const MoveList<Legal> legal(pos);
        if (legal.size() == 0)
            break;
        // Takes the first move that qualifies. A position without one, for instance when only the
        // king can move, gives no sample, but the game still goes on from it.
        for (const ScoredMove& m : legal)
            if (!pos.is_capture_or_promotion(m) && type_of(pos.moved_piece(m)) != King && move_kind(m) == NormalMove) {
                samples.push_back({pos.to_fen(), m});
                break;
            }
        // The game continues with a random legal move, independent of the quiet move stored in the
        // sample.
        pos.make_move(legal.begin()[random_between(0, int(legal.size()) - 1)], states.emplace_back());
    }
    return samples;
}

// Refresh of both perspectives, and make + evaluate_network (two
// incremental updates and the forward pass of the position's layer stack) +
// unmake, on real positions.
bool run_positions(int iterations, const char* networkFile) {
    init_piece_square_tables();
    init_bitboards();
    init_position_tables();
    LoadedNetwork = random_network(24);
    if (networkFile && std::string(networkFile) == "built-in") {
        if (!load_network_in_place(EmbeddedNetwork)) {
            std::fprintf(stderr, "nnue_bench: this build has no network of its own\n");
            return false;
        }
    } else if (networkFile) {
        std::ifstream in(networkFile, std::ios::binary);
        if (!load_network(in)) {
            std::fprintf(stderr, "nnue_bench: %s is not a network file of this architecture\n", networkFile);
            return false;
        }
    }
    nnueEnabled = true;

    const std::vector<PositionSample> samples = sample_positions();
    std::deque<Position> positions;
    std::deque<PositionState> roots;
    for (const PositionSample& s : samples)
        positions.emplace_back().set_from_fen(s.fen, false, roots.emplace_back(), nullptr);
    const int n = int(samples.size());
    for (Position& pos : positions)
        evaluate_network(pos);

    int64_t check = 0;
    const double refresh = nanoseconds_per_call(iterations, [&](int i) {
        Position& pos = positions[i % n];
        rebuild_accumulator(pos, White);
        rebuild_accumulator(pos, Black);
        check += pos.state()->accumulator.values[White][i % HalfWidth];
    });
    const double network =
        nanoseconds_per_call(iterations, [&](int i) { check += evaluate_network(positions[i % n]); });
    PositionState child;
    const double moveAndNetwork = nanoseconds_per_call(iterations, [&](int i) {
        Position& pos = positions[i % n];
        pos.make_move(samples[i % n].quiet, child);
        check += evaluate_network(pos);
        pos.unmake_move(samples[i % n].quiet);
    });
    const double moveOnly = nanoseconds_per_call(iterations, [&](int i) {
        Position& pos = positions[i % n];
        pos.make_move(samples[i % n].quiet, child);
        check += pos.state()->dirty.count;
        pos.unmake_move(samples[i % n].quiet);
    });
    sink = check;
    const LayerStack& stack = LoadedNetwork.layer_stack(positions[0].count_all());
    std::printf("real positions (%d, %s; %s path, %d layer stack%s, the first position's with 16-bit blocks of %d "
                "+ %d groups):\n",
                n, networkFile ? networkFile : "hidden weights within +-24", KernelPaths[0].name,
                LoadedNetwork.layerStackCount, LoadedNetwork.layerStackCount == 1 ? "" : "s",
                stack.hidden1.simdBlockGroups, stack.hidden2.simdBlockGroups);
    std::printf("  refresh of both perspectives            %8.1f ns\n", refresh);
    std::printf("  evaluate_network, accumulator computed  %8.1f ns\n", network);
    std::printf("  make + evaluate_network + unmake        %8.1f ns\n", moveAndNetwork);
    std::printf("  make + unmake alone                     %8.1f ns\n", moveOnly);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Handled before anything else draws random numbers, so the parameters written are the same on
    // every run.
    if (argc == 3 && std::string(argv[1]) == "write")
        return write_seeded_network(argv[2]) ? 0 : 1;
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2'000'000;
    const Network typical = random_network(24);
    run("hidden weights within +-24", typical, iterations);
    const Network fullRange = random_network(127);
    run("hidden weights over the full 8-bit range", fullRange, iterations);
    // A network that cannot be loaded gives exit status 1, after the results of the two random
    // networks have been printed.
    return run_positions(iterations, argc > 2 ? argv[2] : nullptr) ? 0 : 1;
}
