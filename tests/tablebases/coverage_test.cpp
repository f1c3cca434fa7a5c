// Every table in the folder answers, also when many threads map and probe
// at once; the long run samples more widely and prints the probe rate.
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <thread>

#include "tb_test_support.h"

using namespace Syzygy;
namespace fs = std::filesystem;
using tb_test::TablebaseTest;

namespace {

// Sorted because the directory order is unspecified, and a fixed seed gives the same samples only
// when the tables come in the same order.
std::vector<std::string> table_codes(const std::string& dir) {
    std::vector<std::string> codes;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".rtbw")
            codes.push_back(entry.path().stem().string());
    std::sort(codes.begin(), codes.end());
    return codes;
}

// sample_positions fills in fen and puts placeholders in the rest, which probe_all overwrites.
struct Sample {
    std::string fen;
    WdlScore wdl;
    ProbeStatus wdlStatus;
    int dtz;
    ProbeStatus dtzStatus;
};

// Positions with neither side able to promote, so that every probe stays
// within the folder's tables.
std::vector<Sample> sample_positions(const std::vector<std::string>& codes, int perTable, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<Sample> samples;
    for (const std::string& code : codes)
        for (int i = 0; i < perTable;) {
            // The low two bits of i run through the four pairings of the second and last
            // arguments, so a perTable of 12 draws each pairing three times.
            const std::string fen = tb_test::random_fen(code, Color(i & 1), rng, i & 2);
            std::vector<std::string> ranks; // rank 8 first
            std::istringstream placement(fen.substr(0, fen.find(' ')));
            for (std::string rank; std::getline(placement, rank, '/');)
                ranks.push_back(rank);
            // ranks[1] is rank 7 and ranks[6] is rank 2, where a pawn is one step from promotion.
            // A rejected position leaves i alone, so the same pairing is drawn again and each
            // table gets exactly perTable samples.
            if (ranks[1].find('P') != std::string::npos || ranks[6].find('p') != std::string::npos)
                continue;
            samples.push_back({fen, Draw, Failed, 0, Failed});
            ++i;
        }
    return samples;
}

// Takes every step-th sample from first on. Threads with the same step and different values of
// first below it never touch the same element, so they need no lock around the samples: with step
// 4, thread 1 takes 1, 5, 9.
void probe_all(std::vector<Sample>& samples, size_t first, size_t step) {
    for (size_t i = first; i < samples.size(); i += step) {
        Sample& s = samples[i];
        PositionState st;
        Position pos;
        pos.set_from_fen(s.fen, false, st, nullptr);
        s.wdl = wdl_probe(pos, s.wdlStatus);
        s.dtz = dtz_probe(pos, s.dtzStatus);
    }
}

void check_every_table_answers(const std::string& dir, int perTable) {
    const std::vector<std::string> codes = table_codes(dir);
    std::vector<Sample> serial = sample_positions(codes, perTable, 21);

    // First use of every file happens on four threads at once.
    setup(dir);
    std::vector<Sample> parallel = serial;
    std::vector<std::thread> threads;
    // std::ref hands over parallel itself; std::thread otherwise passes copies, and the results
    // must land where they are compared.
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back(probe_all, std::ref(parallel), t, 4);
    for (auto& th : threads)
        th.join();

    setup(dir);
    // One thread over the same positions gives the reference for the comparison.
    probe_all(serial, 0, 1);
    for (size_t i = 0; i < serial.size(); ++i) {
        const Sample &a = serial[i], &b = parallel[i];
        EXPECT_NE(a.wdlStatus, Failed) << a.fen;
        EXPECT_NE(a.dtzStatus, Failed) << a.fen;
        EXPECT_EQ(a.wdl, b.wdl) << a.fen;
        EXPECT_EQ(a.dtz, b.dtz) << a.fen;
    }
}

} // namespace

TEST_F(TablebaseTest, EveryTableAnswersFromAnyThread) {
    REQUIRE_SYZYGY_FILES(dir);
    check_every_table_answers(dir, 12);
}

TEST_F(TablebaseTest, EveryTableAnswersLong) {
    REQUIRE_SYZYGY_FILES(dir);
    check_every_table_answers(dir, 400);
}

TEST_F(TablebaseTest, ProbeRateLong) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    for (const std::string& code : tb_test::codes_in(dir, {"KQvKR", "KRBvKR", "KRPvKR", "KBNvKN"})) {
        std::vector<Sample> samples = sample_positions({code}, 20000, 5);
        probe_all(samples, 0, 1); // map and warm the page cache
        std::vector<std::unique_ptr<Position>> positions;
        std::deque<PositionState> states;
        for (const Sample& s : samples)
            positions.emplace_back(new Position)->set_from_fen(s.fen, false, states.emplace_back(), nullptr);

        auto rate = [&](auto probe) {
            const auto start = std::chrono::steady_clock::now();
            for (auto& pos : positions)
                probe(*pos);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return positions.size() / seconds;
        };
        ProbeStatus status;
        const double wdl = rate([&](Position& pos) { wdl_probe(pos, status); });
        const double dtz = rate([&](Position& pos) { dtz_probe(pos, status); });
        std::printf("%-8s %zu positions: %.0f WDL probes/s, %.0f DTZ probes/s\n", code.c_str(), positions.size(), wdl,
                    dtz);
    }
}
