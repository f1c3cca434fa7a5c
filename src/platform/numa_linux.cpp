#include "platform/numa.h"

#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace ProcessorGroups {

namespace {

const std::string NodeRoot = "/sys/devices/system/node/node";
const std::string CpuRoot = "/sys/devices/system/cpu/cpu";

// Parses a cpulist such as "0-3,8-11". Malformed text yields what was read so far.
std::vector<int> parse_cpu_list(const std::string& text) {
    std::vector<int> cpus;
    std::istringstream ranges(text);
    for (std::string range; std::getline(ranges, range, ',');) {
        int first = 0, last = 0;
        char dash = 0;
        std::istringstream r(range);
        if (!(r >> first))
            break;
        last = first;
        // A lone "5" leaves last equal to first; "0-" has a dash without an end and stops the
        // parse.
        if (r >> dash && dash == '-' && !(r >> last))
            break;
        // One range adds at most 4096 entries, so a huge end value cannot fill the memory.
        for (int c = first; c <= last && c - first < 4096; ++c)
            cpus.push_back(c);
    }
    return cpus;
}

bool read_line(const std::string& path, std::string& line) {
    std::ifstream in(path);
    return bool(std::getline(in, line));
}

// The processors the calling thread may run on; threads start with the
// process's set (taskset, a container's CPU set), before any binding.
std::vector<int> allowed_cpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

// CPU lists of the nodes that have processors the process may use, in node
// order.
std::vector<std::vector<int>> node_cpus() {
    std::vector<std::vector<int>> nodes;
    std::string line;
    for (int n = 0; n < 1024 && read_line(NodeRoot + std::to_string(n) + "/cpulist", line); ++n) {
        std::vector<int> cpus = parse_cpu_list(line);
        if (!cpus.empty())
            nodes.push_back(std::move(cpus));
    }
    return allowed_node_cpus(nodes, allowed_cpus());
}

Topology read_topology(const std::vector<std::vector<int>>& nodes) {
    Topology t;
    t.nodes = int(nodes.size());
    std::set<std::pair<std::string, std::string>> cores;
    for (const auto& cpus : nodes)
        for (int cpu : cpus) {
            ++t.logical;
            std::string package, core;
            const std::string base = CpuRoot + std::to_string(cpu) + "/topology/";
            // Logical processors of one core share the package and core pair, so the set holds
            // them once. If either file is unreadable, the CPU counts as a core of its own.
            if (!read_line(base + "physical_package_id", package) || !read_line(base + "core_id", core))
                core = "cpu" + std::to_string(cpu);
            cores.insert({package, core});
        }
    t.cores = int(cores.size());
    return t;
}

} // namespace

int choose_group(std::size_t idx) {
    const std::vector<int> groups = node_assignment(read_topology(node_cpus()));
    return idx < groups.size() ? groups[idx] : -1;
}

void bind_thread(std::size_t idx) {
    const std::vector<std::vector<int>> nodes = node_cpus();
    const std::vector<int> groups = node_assignment(read_topology(nodes));
    if (idx >= groups.size())
        return;

    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : nodes[groups[idx]])
        if (cpu < CPU_SETSIZE)
            CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

} // namespace ProcessorGroups
