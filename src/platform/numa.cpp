#include "platform/numa.h"

#include <algorithm>
#include <cstdint>

namespace ProcessorGroups {

std::vector<std::vector<int>> allowed_node_cpus(const std::vector<std::vector<int>>& nodes,
                                                const std::vector<int>& allowed) {
    std::size_t smallest = SIZE_MAX;
    for (const auto& cpus : nodes)
        smallest = std::min(smallest, cpus.size());
    if (nodes.empty() || allowed.size() < smallest)
        return {};

    std::vector<std::vector<int>> usable;
    for (const auto& cpus : nodes) {
        std::vector<int> kept;
        for (int cpu : cpus)
            if (std::find(allowed.begin(), allowed.end(), cpu) != allowed.end())
                kept.push_back(cpu);
        if (!kept.empty())
            usable.push_back(std::move(kept));
    }
    return usable;
}

std::vector<int> node_assignment(const Topology& t) {
    std::vector<int> groups;
    if (t.nodes <= 1)
        return groups;
    for (int n = 0; n < t.nodes; ++n)
        for (int i = 0; i < t.cores / t.nodes; ++i)
            groups.push_back(n);
    for (int i = 0; i < t.logical - t.cores; ++i)
        groups.push_back(i % t.nodes);
    return groups;
}

} // namespace ProcessorGroups
