// datagen --output FILE --positions N --nodes N --threads N --openings FILE
//         [--eval hybrid|classical] [--network FILE] [--time-limit SECONDS]
//         [--seed N] [--random-plies N] [--report-seconds N]
// datagen summary [STORE]
//
// Self-play training data: one game at a time per worker process, each from
// a random opening of the list plus up to --random-plies random moves, every
// move searched to --nodes nodes with the engine's default evaluation (the
// built-in network or --network, chosen position by position against the
// classical evaluation) or the classical one alone. Appends records to the
// output until it holds --positions of them or the time limit passes, so an
// interrupted run is continued by running it again; every run adds its
// recipe to FILE.recipe. `summary` says what a store of such files holds.
#include <poll.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/training_record.h"
#include "core/bitboard.h"
#include "datagen/data_store.h"
#include "datagen/opening_book.h"
#include "datagen/worker_process.h"
#include "nnue/network_file.h"
#include "nnue/nnue.h"
#include "position/position.h"

namespace {

using namespace Training;
using Clock = std::chrono::steady_clock;

constexpr const char* Usage = "usage: datagen --output FILE --positions N --nodes N --threads N --openings FILE\n"
                              "               [--eval hybrid|classical] [--network FILE] [--time-limit SECONDS]\n"
                              "               [--seed N] [--random-plies N] [--report-seconds N]\n"
                              "       datagen summary [STORE]   what a store of record files holds\n";

struct Arguments {
    std::string output, openings, eval = "hybrid", network;
    uint64_t positions = 0, nodes = 5000, threads = 1, timeLimit = 0, seed = 1, randomPlies = 4, reportSeconds = 10;
};

bool parse(int argc, char** argv, Arguments& a) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        std::string* text = name == "--output"     ? &a.output
                            : name == "--openings" ? &a.openings
                            : name == "--eval"     ? &a.eval
                            : name == "--network"  ? &a.network
                                                   : nullptr;
        if (text) {
            *text = value;
            continue;
        }
        uint64_t* target = name == "--positions"        ? &a.positions
                           : name == "--nodes"          ? &a.nodes
                           : name == "--threads"        ? &a.threads
                           : name == "--time-limit"     ? &a.timeLimit
                           : name == "--seed"           ? &a.seed
                           : name == "--random-plies"   ? &a.randomPlies
                           : name == "--report-seconds" ? &a.reportSeconds
                                                        : nullptr;
        const char* end = value + std::strlen(value);
        if (!target || std::from_chars(value, end, *target).ptr != end)
            return false;
    }
    return argc % 2 == 1 && !a.output.empty() && !a.openings.empty() && a.positions > 0 && a.nodes > 0 && a.threads > 0
           && a.threads <= 512 && a.randomPlies <= 40 && a.reportSeconds > 0
           && (a.eval == "hybrid" || a.eval == "classical") && (a.network.empty() || a.eval == "hybrid");
}

// The network the games are played with, as the recipe names it: its file
// name and fingerprint. Empty (with a message in `error`) if the file is no
// network the engine loads.
std::string network_identity(const Arguments& a, std::string& error) {
    if (a.eval == "classical")
        return "none";
    if (a.network.empty()) {
        if (Eval::NNUE::EmbeddedNetwork.empty()) {
            error = "this build has no built-in network; give one with --network";
            return "";
        }
        return "built-in#" + network_fingerprint(Eval::NNUE::EmbeddedNetwork);
    }
    std::ifstream in(a.network, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    Eval::NNUE::MemoryBuffer buffer(bytes.data(), bytes.size());
    std::istream stream(&buffer);
    Eval::NNUE::Network net = Eval::NNUE::make_zeroed_network();
    if (bytes.empty() || !net.transformer || !Eval::NNUE::read_network(stream, net)) {
        error = a.network + " is not a network file the engine loads";
        return "";
    }
    return std::filesystem::path(a.network).filename().string() + "#" + network_fingerprint(bytes);
}

volatile sig_atomic_t stopRequested = 0;
void request_stop(int) { stopRequested = 1; }

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::vector<int> open_fds(const std::vector<WorkerProcess>& workers) {
    std::vector<int> fds;
    for (const WorkerProcess& w : workers)
        if (w.fd() >= 0)
            fds.push_back(w.fd());
    return fds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && argc <= 3 && std::string(argv[1]) == "summary")
        return summarise_store(argc == 3 ? argv[2] : default_store_directory(), std::cout) ? 0 : 1;
    Arguments args;
    if (!parse(argc, argv, args)) {
        std::cerr << Usage;
        return 2;
    }
    // Enough of the engine to screen the openings; the workers start the rest.
    init_bitboards();
    init_position_tables();
    const std::vector<std::string> openings = read_openings(args.openings);
    if (openings.empty()) {
        std::cerr << "datagen: no usable positions in " << args.openings << "\n";
        return 1;
    }

    std::string error;
    const std::string network = network_identity(args, error);
    if (network.empty()) {
        std::cerr << "datagen: " << error << "\n";
        return 1;
    }
    RecordWriter writer;
    if (!writer.open(args.output, error)) {
        std::cerr << "datagen: " << error << "\n";
        return 1;
    }
    const uint64_t startCount = writer.record_count();
    std::cout << "datagen: " << openings.size() << " openings, " << args.nodes << " nodes a move, " << args.eval
              << " evaluation (network " << network << "), " << args.threads << " workers; " << args.output << " holds "
              << startCount << " of " << args.positions << " positions" << std::endl;
    if (startCount >= args.positions)
        return 0;
    std::ostringstream recipe;
    recipe << "run " << utc_timestamp() << " eval=" << args.eval << " network=" << network << " nodes=" << args.nodes
           << " seed=" << args.seed << " random-plies=" << args.randomPlies
           << " openings=" << std::filesystem::path(args.openings).filename().string() << " workers=" << args.threads
           << " from=" << startCount;
    if (!append_recipe_line(args.output, recipe.str())) {
        std::cerr << "datagen: cannot write " << recipe_path(args.output) << "\n";
        return 1;
    }

    signal(SIGINT, request_stop);
    signal(SIGTERM, request_stop);
    signal(SIGPIPE, SIG_IGN);

    SelfPlaySettings settings;
    settings.nodes = args.nodes;
    settings.randomPlies = int(args.randomPlies);
    settings.useNetwork = args.eval == "hybrid";
    settings.evalFile = args.network;
    // Seeds depend on the records already written, so a resumed run plays new games.
    uint64_t spawned = 0;
    auto job = [&] {
        return WorkerJob{&openings, settings, mix(mix(args.seed) ^ mix(startCount + 0x100000 * ++spawned)), argc, argv};
    };
    std::vector<WorkerProcess> workers(args.threads);
    for (WorkerProcess& w : workers) {
        writer.flush();
        if (!w.start(job(), open_fds(workers))) {
            std::cerr << "datagen: cannot start a worker: " << std::strerror(errno) << "\n";
            return 1;
        }
    }

    const auto start = Clock::now();
    auto seconds_since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    auto lastReport = start;
    uint64_t games = 0, gamePlies = 0, deaths = 0;
    int wins = 0, draws = 0, losses = 0;
    bool failed = false;
    auto report = [&] {
        const double elapsed = seconds_since(start);
        const uint64_t count = writer.record_count(), added = count - startCount;
        const double rate = elapsed > 0 ? added / elapsed : 0;
        double left = rate > 0 ? (args.positions - std::min(count, args.positions)) / rate : 0;
        if (args.timeLimit)
            left = std::min(left, std::max(0.0, double(args.timeLimit) - elapsed));
        std::cout << "datagen: " << count << " / " << args.positions << " positions, " << std::fixed
                  << std::setprecision(0) << rate << " positions/s, " << games << " games (white " << wins << ", draw "
                  << draws << ", black " << losses << "), elapsed " << elapsed << " s, left " << left << " s"
                  << std::endl;
    };

    std::vector<std::vector<TrainingRecord>> received;
    while (!stopRequested && writer.record_count() < args.positions
           && !(args.timeLimit && seconds_since(start) >= double(args.timeLimit))) {
        std::vector<pollfd> polls;
        for (const WorkerProcess& w : workers)
            polls.push_back({w.fd(), POLLIN, 0});
        if (poll(polls.data(), polls.size(), 500) < 0 && errno != EINTR) {
            std::cerr << "datagen: poll: " << std::strerror(errno) << "\n";
            failed = true;
            break;
        }
        for (std::size_t i = 0; i < workers.size(); ++i) {
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            WorkerProcess& w = workers[i];
            if (w.read_available()) {
                w.take_games(received);
                continue;
            }
            // A worker that died is replaced, unless they keep dying.
            w.stop();
            if (++deaths > 2 * args.threads + 4) {
                std::cerr << "datagen: workers keep ending; giving up\n";
                failed = true;
                break;
            }
            std::cerr << "datagen: a worker ended; starting another\n";
            writer.flush();
            if (!w.start(job(), open_fds(workers))) {
                failed = true;
                break;
            }
        }
        for (const std::vector<TrainingRecord>& game : received) {
            const uint64_t room = args.positions - std::min(writer.record_count(), args.positions);
            if (!writer.write(game.data(), std::min<uint64_t>(room, game.size()))) {
                std::cerr << "datagen: cannot write " << args.output << "\n";
                failed = true;
                break;
            }
            ++games;
            gamePlies += game.empty() ? 0 : game.back().ply;
            // The last record's result from white's view is the game's.
            if (!game.empty()) {
                const int white = game.back().sideToMove == White ? game.back().result : -game.back().result;
                (white > 0 ? wins : white < 0 ? losses : draws)++;
            }
        }
        received.clear();
        if (failed)
            break;
        if (seconds_since(lastReport) >= double(args.reportSeconds)) {
            writer.flush();
            report();
            lastReport = Clock::now();
        }
    }

    for (WorkerProcess& w : workers)
        w.stop();
    const bool flushed = writer.flush();
    report();
    std::ostringstream end;
    end << "end " << utc_timestamp() << " records=" << writer.record_count()
        << " added=" << writer.record_count() - startCount << " games=" << games << " seconds=" << std::fixed
        << std::setprecision(0) << seconds_since(start);
    append_recipe_line(args.output, end.str());
    writer.close();
    return failed || !flushed ? 1 : 0;
}
