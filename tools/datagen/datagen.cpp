// datagen --output FILE --positions N --nodes N --threads N --openings FILE
//         [--eval hybrid|classical] [--network FILE] [--time-limit SECONDS]
//         [--seed N] [--random-plies N] [--report-seconds N] [--nice N]
// datagen summary [STORE]
// datagen start-tree PLIES FILE
// datagen chess960 FILE
//
// Self-play training data: one game at a time per worker process, each from
// a random opening of the list plus up to --random-plies random moves, every
// move searched to --nodes nodes with the engine's default evaluation (the
// built-in network or --network, chosen position by position against the
// classical evaluation) or the classical one alone. Appends records to the
// output until it holds --positions of them or the time limit passes, so an
// interrupted run is continued by running it again; every run adds its
// recipe to FILE.recipe. `summary` says what a store of such files holds;
// `start-tree` writes an opening list of every position up to PLIES moves
// from the initial one, `chess960` one of the 960 Chess960 start positions.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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
#include <numeric>
#include <sstream>

#include "common/training_record.h"
#include "core/bitboard.h"
#include "datagen/cluster.h"
#include "datagen/data_store.h"
#include "datagen/opening_book.h"
#include "datagen/shard_plan.h"
#include "datagen/worker_process.h"
#include "nnue/network_file.h"
#include "nnue/nnue.h"
#include "position/position.h"

namespace {

using namespace Training;
using Clock = std::chrono::steady_clock;

constexpr const char* Usage = "usage: datagen --output FILE --positions N --nodes N --threads N --openings FILE\n"
                              "               [--eval hybrid|classical] [--network FILE] [--time-limit SECONDS]\n"
                              "               [--seed N] [--random-plies N] [--report-seconds N] [--nice N]\n"
                              "       (--threads 0: a worker per core of the host; --nice: the priority of the\n"
                              "       run and its workers, on every host of an MPI job)\n"
                              "       datagen summary [STORE]   what a store of record files holds\n"
                              "       datagen start-tree PLIES FILE   writes the positions up to PLIES (0-4) moves\n"
                              "                                       from the initial one, one FEN a line\n"
                              "       datagen chess960 FILE   writes the 960 Chess960 start positions\n";

struct Arguments {
    std::string output, openings, eval = "hybrid", network;
    uint64_t positions = 0, nodes = 5000, threads = 1, timeLimit = 0, seed = 1, randomPlies = 4, reportSeconds = 10;
    uint64_t niceness = 0;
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
                           : name == "--nice"           ? &a.niceness
                                                        : nullptr;
        const char* end = value + std::strlen(value);
        if (!target || std::from_chars(value, end, *target).ptr != end)
            return false;
    }
    return argc % 2 == 1 && !a.output.empty() && !a.openings.empty() && a.positions > 0 && a.nodes > 0
           && a.threads <= 512 && a.randomPlies <= 40 && a.reportSeconds > 0 && a.niceness <= 19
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

int write_fens(const std::vector<std::string>& fens, const char* path) {
    std::ofstream out(path);
    for (const std::string& fen : fens)
        out << fen << '\n';
    if (!out.flush()) {
        std::cerr << "datagen: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

int write_start_tree(int argc, char** argv) {
    int plies = -1;
    const char* text = argc == 4 ? argv[2] : "";
    const auto [end, ec] = std::from_chars(text, text + std::strlen(text), plies);
    if (argc != 4 || ec != std::errc() || *end || plies < 0 || plies > 4) {
        std::cerr << Usage;
        return 2;
    }
    init_bitboards();
    init_position_tables();
    return write_fens(start_tree(plies), argv[3]);
}

std::vector<int> open_fds(const std::vector<WorkerProcess>& workers) {
    std::vector<int> fds;
    for (const WorkerProcess& w : workers)
        if (w.fd() >= 0)
            fds.push_back(w.fd());
    return fds;
}

} // namespace

// What every rank adds to the job's progress line, summed over the ranks.
enum Tally { Records, Added, Games, WhiteWins, Draws, BlackWins, Finished, StoppedShort, TallyCount };

int main(int argc, char** argv) {
    if (argc >= 2 && argc <= 3 && std::string(argv[1]) == "summary")
        return summarise_store(argc == 3 ? argv[2] : default_store_directory(), std::cout) ? 0 : 1;
    if (argc >= 2 && std::string(argv[1]) == "start-tree")
        return write_start_tree(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "chess960") {
        if (argc != 3) {
            std::cerr << Usage;
            return 2;
        }
        return write_fens(chess960_starts(), argv[2]);
    }
    Cluster::Job job;
    std::string error;
    if (!Cluster::join(argc, argv, job, error)) {
        std::cerr << "datagen: " << error << "\n";
        return 1;
    }
    const bool lead = job.rank == 0;
    // Every rank leaves the job on the way out, or the others would wait for it.
    auto leave = [](int code) {
        Cluster::leave();
        return code;
    };
    Arguments args;
    if (!parse(argc, argv, args)) {
        if (lead)
            std::cerr << Usage;
        return leave(2);
    }
    // Each rank sets its own host's share: its priority and, with --threads 0,
    // a worker for every core it may use.
    if (args.niceness > 0 && setpriority(PRIO_PROCESS, 0, int(args.niceness)) != 0)
        std::cerr << "datagen: cannot lower the priority: " << std::strerror(errno) << "\n";
    const bool workerPerCore = args.threads == 0;
    if (workerPerCore) {
        cpu_set_t allowed;
        args.threads = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? uint64_t(CPU_COUNT(&allowed)) : 1;
        args.threads = std::clamp<uint64_t>(args.threads, 1, 512);
    }
    // Enough of the engine to screen the openings; the workers start the rest.
    init_bitboards();
    init_position_tables();
    const std::vector<std::string> openings = read_openings(args.openings);
    if (openings.empty()) {
        std::cerr << "datagen: no usable positions in " << args.openings << "\n";
        return leave(1);
    }
    const std::string network = network_identity(args, error);
    if (network.empty()) {
        std::cerr << "datagen: " << error << "\n";
        return leave(1);
    }

    // Under mpirun each rank fills its own shard with its share of the positions.
    const std::string output = job.distributed ? args.output + "." + std::to_string(job.rank) : args.output;
    RecordWriter writer;
    if (!writer.open(output, error)) {
        std::cerr << "datagen: " << error << "\n";
        return leave(1);
    }
    const uint64_t startCount = writer.record_count();
    // Every shard's count, by rank, and last the shards that an earlier run
    // of the job with more ranks left: they count towards the total too.
    std::vector<uint64_t> counts(std::size_t(job.size) + 1, 0);
    counts[std::size_t(job.rank)] = startCount;
    if (lead && job.distributed)
        counts.back() = records_in_shards_from(args.output, job.size);
    Cluster::sum(counts.data(), int(counts.size()));
    const uint64_t earlierShards = counts.back();
    counts.pop_back();
    const uint64_t onDisk = std::accumulate(counts.begin(), counts.end(), earlierShards);
    const uint64_t budget = args.positions - std::min(args.positions, earlierShards);
    const uint64_t target = shard_targets(counts, budget)[std::size_t(job.rank)];
    if (lead)
        std::cout << "datagen: " << openings.size() << " openings, " << args.nodes << " nodes a move, " << args.eval
                  << " evaluation (network " << network << "), "
                  << (workerPerCore ? "a worker per core (" + std::to_string(args.threads) + " here)"
                                    : std::to_string(args.threads) + " workers")
                  << (job.distributed ? " on each of " + std::to_string(job.size) + " ranks" : "") << "; "
                  << args.output << (job.distributed ? ".<rank>" : "") << " holds " << onDisk << " of "
                  << args.positions << " positions" << std::endl;
    if (lead && !job.distributed && records_in_shards_from(args.output, 0) > 0)
        std::cerr << "datagen: the shards " << args.output << ".<rank> of an MPI job are not counted here: run the "
                  << "job under mpirun to add to them\n";
    if (onDisk >= args.positions)
        return leave(0);

    std::ostringstream recipe;
    recipe << "run " << utc_timestamp() << " eval=" << args.eval << " network=" << network << " nodes=" << args.nodes
           << " seed=" << args.seed << " random-plies=" << args.randomPlies
           << " openings=" << std::filesystem::path(args.openings).filename().string() << " workers=" << args.threads
           << " rank=" << job.rank << "/" << job.size << " from=" << startCount;
    if (startCount < target && !append_recipe_line(output, recipe.str())) {
        std::cerr << "datagen: cannot write " << recipe_path(output) << "\n";
        return leave(1);
    }

    signal(SIGINT, request_stop);
    signal(SIGTERM, request_stop);
    signal(SIGPIPE, SIG_IGN);

    SelfPlaySettings settings;
    settings.nodes = args.nodes;
    settings.randomPlies = int(args.randomPlies);
    settings.useNetwork = args.eval == "hybrid";
    settings.evalFile = args.network;
    // Seeds depend on the rank and on the records already written, so every
    // rank and every resumed run plays new games.
    uint64_t spawned = 0;
    auto next_job = [&] {
        const uint64_t seed =
            mix(mix(args.seed) ^ mix(uint64_t(job.rank) << 40) ^ mix(startCount + 0x100000 * ++spawned));
        return WorkerJob{&openings, settings, seed, argc, argv};
    };
    std::vector<WorkerProcess> workers(startCount < target ? args.threads : 0);
    for (WorkerProcess& w : workers) {
        writer.flush();
        if (!w.start(next_job(), open_fds(workers))) {
            std::cerr << "datagen: cannot start a worker: " << std::strerror(errno) << "\n";
            return leave(1);
        }
    }

    if (job.distributed && !workers.empty())
        std::cout << "datagen: rank " << job.rank << " of " << job.size << ": " << args.threads << " workers, "
                  << target - startCount << " positions to add to " << output << std::endl;
    const auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    uint64_t games = 0, deaths = 0, results[3] = {0, 0, 0}; // white wins, draws, black wins
    bool failed = false, finished = workers.empty();
    // Every rank reports on the same schedule, so the sums line up.
    double nextReport = double(args.reportSeconds);
    auto report = [&](const uint64_t* t) {
        const double seconds = elapsed(), rate = seconds > 0 ? double(t[Added]) / seconds : 0;
        double left = rate > 0 ? double(args.positions - std::min(t[Records], args.positions)) / rate : 0;
        if (args.timeLimit)
            left = std::min(left, std::max(0.0, double(args.timeLimit) - seconds));
        std::cout << "datagen: " << t[Records] << " / " << args.positions << " positions, " << std::fixed
                  << std::setprecision(0) << rate << " positions/s, " << t[Games] << " games (white " << t[WhiteWins]
                  << ", draw " << t[Draws] << ", black " << t[BlackWins] << "), elapsed " << seconds << " s, left "
                  << left << " s" << std::endl;
    };

    std::vector<std::vector<TrainingRecord>> received;
    uint64_t total[TallyCount] = {};
    for (;;) {
        if (!finished) {
            std::vector<pollfd> polls;
            for (const WorkerProcess& w : workers)
                polls.push_back({w.fd(), POLLIN, 0});
            if (poll(polls.data(), polls.size(), 500) < 0 && errno != EINTR) {
                std::cerr << "datagen: poll: " << std::strerror(errno) << "\n";
                failed = true;
            }
            for (std::size_t i = 0; i < workers.size() && !failed; ++i) {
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
                if (!w.start(next_job(), open_fds(workers)))
                    failed = true;
            }
            for (const std::vector<TrainingRecord>& game : received) {
                const uint64_t room = target - std::min(writer.record_count(), target);
                if (failed || !writer.write(game.data(), std::min<uint64_t>(room, game.size()))) {
                    if (!failed)
                        std::cerr << "datagen: cannot write " << output << "\n";
                    failed = true;
                    break;
                }
                ++games;
                // The last record's result from white's view is the game's.
                if (!game.empty()) {
                    const int white = game.back().sideToMove == White ? game.back().result : -game.back().result;
                    ++results[1 - white];
                }
            }
            received.clear();
            if (failed || stopRequested || writer.record_count() >= target
                || (args.timeLimit && elapsed() >= double(args.timeLimit))) {
                finished = true;
                for (WorkerProcess& w : workers)
                    w.stop();
            }
        } else if (job.distributed)
            usleep(100000);

        if (elapsed() < nextReport && !(finished && !job.distributed))
            continue;
        nextReport += double(args.reportSeconds);
        failed |= !writer.flush();
        // A rank stopped by a signal or a failure before its share is done
        // leaves the job short, which every run of it must say.
        const bool stoppedShort = finished && (failed || stopRequested) && writer.record_count() < target;
        uint64_t t[TallyCount] = {writer.record_count() + (lead ? earlierShards : 0),
                                  writer.record_count() - startCount,
                                  games,
                                  results[0],
                                  results[1],
                                  results[2],
                                  finished ? 1u : 0u,
                                  stoppedShort ? 1u : 0u};
        Cluster::sum(t, TallyCount);
        if (lead)
            report(t);
        if (t[Finished] == uint64_t(job.size)) {
            std::copy(t, t + TallyCount, total);
            break;
        }
    }
    if (lead && total[StoppedShort] > 0) {
        std::cerr << "datagen: stopped before the end: " << total[Records] << " of " << args.positions << " positions";
        if (job.distributed)
            std::cerr << " (" << total[StoppedShort] << " of " << job.size << " ranks stopped short)";
        std::cerr << "; run the same command again to go on\n";
    }

    if (!workers.empty()) {
        std::ostringstream end;
        end << "end " << utc_timestamp() << " records=" << writer.record_count()
            << " added=" << writer.record_count() - startCount << " games=" << games << " seconds=" << std::fixed
            << std::setprecision(0) << elapsed();
        append_recipe_line(output, end.str());
    }
    writer.close();
    return leave(failed || total[StoppedShort] > 0 ? 1 : 0);
}
