// Network micro-benchmark: nanoseconds per full accumulator refresh,
// incremental update and forward pass, for the build's own code paths and
// for the portable ones, on a network with seeded random parameters.
//
//     nnue_bench [iterations]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "nnue/feature_transformer.h"
#include "nnue/inference.h"
#include "nnue/network_file.h"

using namespace Eval::NNUE;

namespace {

uint64_t rng_state = 0x1234567;
uint64_t next_random() {
    uint64_t z = (rng_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
int random_between(int lo, int hi) { return lo + int(next_random() % uint64_t(hi - lo + 1)); }

// Transformer weights small enough that accumulators sit in the clipped
// range as a trained network's do; hidden weights within +-`hiddenRange`.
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
        for (int8_t& w : layer.weights)
            w = int8_t(random_between(-hiddenRange - 1, hiddenRange));
        build_saturation_fixes(layer);
    };
    fill_hidden(net.layers->hidden1);
    fill_hidden(net.layers->hidden2);
    net.layers->output.bias = random_between(-1000, 1000);
    for (int8_t& w : net.layers->output.weights)
        w = int8_t(random_between(-128, 127));
    return net;
}

constexpr int Samples = 64;

struct Workload {
    FeatureIndexList active[Samples];                  // 30 pieces
    FeatureIndexList removed[Samples], added[Samples]; // a quiet move
    struct alignas(32) Halves {
        int16_t values[2][HalfWidth];
    } halves[Samples];
};

Workload make_workload(const Network& net) {
    Workload w{};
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

// Best of five rounds, which filters out interruptions on a shared machine.
template <typename Body>
double nanoseconds_per_call(int iterations, Body body) {
    for (int i = 0; i < iterations / 10; ++i)
        body(i);
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations / 5; ++i)
            body(i);
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / (iterations / 5));
    }
    return best;
}

volatile int64_t sink;

struct Paths {
    const char* name;
    void (*refresh)(const FeatureTransformer&, const FeatureIndexList&, int16_t*);
    void (*update)(const FeatureTransformer&, const int16_t*, const FeatureIndexList&, const FeatureIndexList&,
                   int16_t*);
    Value (*forward)(const LayerStack&, const int16_t*, const int16_t*);
};

void run(const char* networkName, const Network& net, int iterations) {
    Workload w = make_workload(net);
    const Paths paths[] = {
#ifdef __AVX2__
        {"avx2", refresh_accumulator, update_accumulator, forward_pass},
#endif
        {"portable", Portable::refresh_accumulator, Portable::update_accumulator, forward_pass_reference}};
    std::printf("network with %s: %d + %d saturation fixes\n", networkName, net.layers->hidden1.fixCount,
                net.layers->hidden2.fixCount);
    std::printf("  %-9s %12s %12s %14s %16s\n", "path", "refresh ns", "update ns", "forward ns", "update+fwd ns");
    for (const Paths& p : paths) {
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
            check += p.forward(*net.layers, h.values[0], h.values[1]);
        });
        const double both = nanoseconds_per_call(iterations, [&](int i) {
            auto& h = w.halves[i % Samples];
            p.update(*net.transformer, h.values[0], w.removed[i % Samples], w.added[i % Samples], out);
            check += p.forward(*net.layers, out, h.values[1]);
        });
        sink = check;
        std::printf("  %-9s %12.1f %12.1f %14.1f %16.1f\n", p.name, refresh, update, forward, both);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2'000'000;
    const Network typical = random_network(24);
    run("hidden weights within +-24", typical, iterations);
    const Network fullRange = random_network(127);
    run("hidden weights over the full 8-bit range", fullRange, iterations);
    return 0;
}
