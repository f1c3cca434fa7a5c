#include "trainer/record_filter.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "trainer/network_export.h"

namespace Training {

double engine_evaluation_cp(const Eval::NNUE::Network& net, const RecordBoard& board, const Sample& sample) {
    const double value = engine_network_value(net, board);
    return (value * sample.valueScale + sample.valueOffset) / Centipawn;
}

void drop_far_from_evaluation(std::vector<TrainingRecord>& records, const Eval::NNUE::Network& net, double maxGap,
                              const LossSettings& loss, int threads) {
    std::vector<char> keep(records.size());
    auto judge = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            RecordBoard board;
            Sample sample;
            if (unpack_board(records[i], board) && make_sample(records[i], loss, sample))
                keep[i] = std::abs(engine_evaluation_cp(net, board, sample) - records[i].score / Centipawn) <= maxGap;
        }
    };
    const std::size_t workers = std::size_t(std::max(1, threads));
    const std::size_t chunk = (records.size() + workers - 1) / workers;
    std::vector<std::thread> pool;
    for (std::size_t begin = 0; begin < records.size(); begin += chunk)
        pool.emplace_back(judge, begin, std::min(records.size(), begin + chunk));
    for (std::thread& t : pool)
        t.join();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (keep[i])
            records[kept++] = records[i];
    records.resize(kept);
}

} // namespace Training
