/*
 * Turns machine counts into a thread-to-node table: 2 nodes, 4 cores and 8 logical processors give
 * 0,0,1,1,0,1,0,1.
 */
#include "platform/numa.h"

namespace ProcessorGroups {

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
