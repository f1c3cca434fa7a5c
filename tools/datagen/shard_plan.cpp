#include "datagen/shard_plan.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <numeric>

#include "datagen/data_store.h"

namespace Training {

namespace fs = std::filesystem;

std::vector<uint64_t> shard_targets(const std::vector<uint64_t>& counts, uint64_t budget) {
    // Fill every shard up to a common level: the lowest level whose total
    // reaches the budget, less one, and then one more record for each of the
    // first shards still below that level until the budget is met.
    auto total_at = [&](uint64_t level) {
        uint64_t sum = 0;
        for (const uint64_t c : counts)
            sum += std::max(c, level);
        return sum;
    };
    if (counts.empty() || total_at(0) >= budget)
        return counts;
    uint64_t low = 0, high = budget; // total_at(low) < budget <= total_at(high)
    while (high - low > 1) {
        const uint64_t mid = low + (high - low) / 2;
        (total_at(mid) >= budget ? high : low) = mid;
    }
    std::vector<uint64_t> targets(counts.size());
    uint64_t missing = budget - total_at(low);
    for (std::size_t r = 0; r < counts.size(); ++r) {
        targets[r] = std::max(counts[r], low);
        if (counts[r] <= low && missing > 0)
            ++targets[r], --missing;
    }
    return targets;
}

uint64_t records_in_shards_from(const std::string& output, int firstRank) {
    const fs::path path(output);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string prefix = path.filename().string() + ".";
    uint64_t total = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix))
            continue;
        const char* digits = name.data() + prefix.size();
        const char* end = name.data() + name.size();
        int rank = -1;
        const auto [stop, error] = std::from_chars(digits, end, rank);
        if (error == std::errc() && stop == end && digits != end && rank >= firstRank)
            total += records_in_file(it->path().string());
    }
    return total;
}

} // namespace Training
