// Binding of search threads to NUMA nodes (on Windows: the processor groups
// of the nodes) when many threads are asked for, from the topology the system
// reports: /sys/devices/system on Linux, GetLogicalProcessorInformationEx on
// Windows, looked up at run time so that systems without it still run.
#pragma once

#include <cstddef>
#include <vector>

namespace ProcessorGroups {

// Processor binding only pays off once threads outnumber one node's cores:
// threads are bound to nodes only when more than this many are asked for.
constexpr std::size_t BindingThreshold = 8;

// What the node assignment needs to know about the machine.
struct Topology {
    int nodes = 0;
    int cores = 0;
    int logical = 0;
};

// Thread index -> node: cores / nodes consecutive indices per node, then the
// remaining logical processors spread round robin. Empty when the machine has
// no or a single node (nothing to choose).
std::vector<int> node_assignment(const Topology& topology);

// The processors of each node that the process may run on (`allowed`, as the
// system's affinity mask gives it), in node order, without the nodes left
// with none. Empty, so that no thread is bound, when the allowed processors
// are fewer than those of the smallest node: a process kept to a few
// processors (taskset, a container's CPU set) is left to the system within
// them. Binding to what this returns never leaves the allowed set.
std::vector<std::vector<int>> allowed_node_cpus(const std::vector<std::vector<int>>& nodes,
                                                const std::vector<int>& allowed);

// The node for thread idx, or -1 to leave the thread to the system.
int choose_group(std::size_t idx);

// Binds the calling thread to the processors of the node choose_group gives;
// any failure leaves it unbound.
void bind_thread(std::size_t idx);

} // namespace ProcessorGroups
