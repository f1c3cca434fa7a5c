// Thread binding on simulated node layouts: a process kept to some
// processors (taskset, a container's CPU set) has its threads bound only
// within them. This machine has a single node; the layouts exist only here.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/numa.h"

namespace {

using Cpus = std::vector<int>;

Cpus range(int first, int last) {
    Cpus cpus;
    for (int c = first; c <= last; ++c)
        cpus.push_back(c);
    return cpus;
}

// The processors each of `threads` threads would be bound to (empty: left
// unbound), as the binding derives them: the allowed part of every node,
// then the node assignment over the processors counted there.
std::vector<Cpus> binding(const std::vector<Cpus>& nodes, const Cpus& allowed, std::size_t threads) {
    const std::vector<Cpus> usable = ProcessorGroups::allowed_node_cpus(nodes, allowed);
    ProcessorGroups::Topology t;
    t.nodes = int(usable.size());
    for (const Cpus& cpus : usable)
        t.cores = t.logical += int(cpus.size());
    const std::vector<int> groups = ProcessorGroups::node_assignment(t);
    std::vector<Cpus> result(threads);
    for (std::size_t i = 0; i < threads && i < groups.size(); ++i)
        result[i] = usable[groups[i]];
    return result;
}

} // namespace

TEST(ProcessorBinding, ThreadsStayWithinTheAllowedProcessors) {
    const std::vector<Cpus> twoNodes = {range(0, 7), range(8, 15)};
    const struct {
        Cpus allowed;
        std::vector<Cpus> expected_nodes;
    } cases[] = {
        {range(0, 15), {range(0, 7), range(8, 15)}}, // the whole machine
        {range(0, 11), {range(0, 7), range(8, 11)}}, // a node and a half
        {range(4, 11), {range(4, 7), range(8, 11)}},
        {range(8, 15), {range(8, 15)}}, // one node: nothing to choose
        {range(12, 14), {}},            // smaller than a node: no binding at all
        {{3, 9}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessorGroups::allowed_node_cpus(twoNodes, c.allowed), c.expected_nodes) << c.allowed.size();
        const std::set<int> allowed(c.allowed.begin(), c.allowed.end());
        for (const Cpus& cpus : binding(twoNodes, c.allowed, 64))
            for (int cpu : cpus)
                EXPECT_TRUE(allowed.count(cpu)) << "cpu " << cpu << " of " << c.allowed.size() << " allowed";
    }
    // Under taskset -c 12-14 no thread of 9 is bound anywhere.
    for (const Cpus& cpus : binding(twoNodes, range(12, 14), 9))
        EXPECT_TRUE(cpus.empty());
}
