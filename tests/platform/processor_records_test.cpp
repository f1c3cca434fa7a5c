// The walk over GetLogicalProcessorInformationEx records, on buffers laid out
// as Windows fills them: Wine reports one node, so the many-node machines the
// binding is for exist only here.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/processor_records.h"
#include "platform/windows_api.h"

namespace {

// Records of a machine, appended as the system lays them out.
class RecordBuffer {
public:
    RecordBuffer& node() { return add(RelationNumaNode, sizeof(NUMA_NODE_RELATIONSHIP), 0); }
    RecordBuffer& core(bool smt) {
        return add(RelationProcessorCore, sizeof(PROCESSOR_RELATIONSHIP), smt ? LTP_PC_SMT : 0);
    }
    RecordBuffer& cache() { return add(RelationCache, sizeof(CACHE_RELATIONSHIP), 0); }
    RecordBuffer& package() { return add(RelationProcessorPackage, sizeof(PROCESSOR_RELATIONSHIP), 0); }

    const std::vector<unsigned char>& bytes() const { return buffer; }

private:
    RecordBuffer& add(LOGICAL_PROCESSOR_RELATIONSHIP kind, std::size_t body, BYTE flags) {
        const std::size_t size = offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor) + body;
        SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX record{};
        record.Relationship = kind;
        record.Size = DWORD(size);
        if (kind == RelationProcessorCore)
            record.Processor.Flags = flags;
        const std::size_t at = buffer.size();
        buffer.resize(at + size);
        std::memcpy(buffer.data() + at, &record, std::min(size, sizeof record));
        return *this;
    }

    std::vector<unsigned char> buffer;
};

ProcessorGroups::Topology topology_of(const std::vector<unsigned char>& bytes) {
    return ProcessorGroups::topology_from_records(bytes.data(), bytes.size());
}

TEST(ProcessorRecords, TwoNodesOfFourHyperthreadedCores) {
    RecordBuffer machine;
    machine.package();
    for (int node = 0; node < 2; ++node) {
        machine.node();
        for (int core = 0; core < 4; ++core)
            machine.core(true).cache().cache();
    }
    const ProcessorGroups::Topology t = topology_of(machine.bytes());
    EXPECT_EQ(t.nodes, 2);
    EXPECT_EQ(t.cores, 8);
    EXPECT_EQ(t.logical, 16);

    // The binding that follows: indices 0-3 on node 0, 4-7 on node 1, then
    // alternating, and nothing past the 16 logical processors.
    const std::vector<int> expected = {0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    EXPECT_EQ(ProcessorGroups::node_assignment(t), expected);
}

TEST(ProcessorRecords, CoresWithoutMultithreadingCountOnce) {
    RecordBuffer machine;
    machine.node().core(false).core(false).core(true);
    const ProcessorGroups::Topology t = topology_of(machine.bytes());
    EXPECT_EQ(t.nodes, 1);
    EXPECT_EQ(t.cores, 3);
    EXPECT_EQ(t.logical, 4);
}

TEST(ProcessorRecords, DamagedBufferEndsTheWalk) {
    RecordBuffer machine;
    machine.node().core(true).node().core(true);
    std::vector<unsigned char> bytes = machine.bytes();

    // Cut inside the last record: it is not counted.
    std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 4);
    EXPECT_EQ(topology_of(cut).cores, 1);

    // A record claiming size 0 would loop for ever: the walk stops there.
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX first{};
    std::memcpy(&first, bytes.data(), offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor));
    const std::size_t second = first.Size;
    const DWORD zero = 0;
    std::memcpy(bytes.data() + second + offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Size), &zero, sizeof zero);
    const ProcessorGroups::Topology t = topology_of(bytes);
    EXPECT_EQ(t.nodes, 1);
    EXPECT_EQ(t.cores, 0);

    EXPECT_EQ(topology_of({}).nodes, 0);
}

// Whatever this system reports, the lookups at run time give a usable answer
// and binding never fails loudly.
TEST(ProcessorRecords, ThisSystemAnswers) {
    const int group = ProcessorGroups::choose_group(0);
    EXPECT_GE(group, -1);
    ProcessorGroups::bind_thread(0);
}

} // namespace
