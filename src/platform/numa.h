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

// The node for thread idx, or -1 to leave the thread to the system.
int choose_group(std::size_t idx);

// Binds the calling thread to the processors of the node choose_group gives;
// any failure leaves it unbound.
void bind_thread(std::size_t idx);

} // namespace ProcessorGroups
