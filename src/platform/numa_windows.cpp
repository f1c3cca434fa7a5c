/*
 * Binds the calling thread to the processors of a NUMA node through Windows calls found by name in
 * Kernel32. read_topology fetches the system's records into a buffer, topology_from_records counts
 * nodes, cores and logical processors in them, and node_assignment turns the counts into a
 * thread-to-node table. bind_thread takes its node from choose_group and leaves the thread alone
 * when there is no node or a call is missing.
 */
#include "platform/numa.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/processor_records.h"
#include "platform/windows_api.h"

namespace ProcessorGroups {

namespace {

using GetLogicalProcessorInformationExCall = BOOL(WINAPI*)(LOGICAL_PROCESSOR_RELATIONSHIP,
                                                           PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, PDWORD);
using GetNumaNodeProcessorMaskExCall = BOOL(WINAPI*)(USHORT, PGROUP_AFFINITY);
using SetThreadGroupAffinityCall = BOOL(WINAPI*)(HANDLE, const GROUP_AFFINITY*, PGROUP_AFFINITY);

// Processor groups came with Windows 7: the calls are looked up when needed,
// so the program also starts where they do not exist.
template <typename Call>
Call kernel32_call(const char* name) {
    HMODULE kernel32 = GetModuleHandleA("Kernel32.dll");
    if (!kernel32)
        return nullptr;
    // GetProcAddress gives null for a name the system lacks, and the casts keep it null, so
    // callers test the result before use.
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

// False when the system cannot describe itself.
bool read_topology(Topology& topology) {
    const auto query = kernel32_call<GetLogicalProcessorInformationExCall>("GetLogicalProcessorInformationEx");
    if (!query)
        return false;

    // The first call only reports the length needed; succeeding with no
    // buffer means there is nothing to read.
    DWORD length = 0;
    if (query(RelationAll, nullptr, &length) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || length == 0)
        return false;
    std::vector<unsigned char> buffer(length);
    auto* records = reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buffer.data());
    if (!query(RelationAll, records, &length))
        return false;

    topology = topology_from_records(buffer.data(), length);
    return true;
}

} // namespace

Topology topology_from_records(const void* buffer, std::size_t length) {
    Topology topology;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // Relationship and Size lie before this offset, so the loop goes on only while both can be
    // read in full.
    const std::size_t header = offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor);
    for (std::size_t offset = 0; offset + header <= length;) {
        SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX record{};
        // The last record may be shorter than the struct, so the copy stops at the buffer's end
        // and the rest of record stays zero.
        std::memcpy(&record, bytes + offset, std::min(sizeof record, length - offset));
        // A zero size would leave offset where it is and loop forever. The subtraction cannot
        // wrap, since offset is below length here.
        if (record.Size == 0 || record.Size > length - offset)
            break;
        if (record.Relationship == RelationNumaNode)
            ++topology.nodes;
        else if (record.Relationship == RelationProcessorCore) {
            ++topology.cores;
            topology.logical += record.Processor.Flags == LTP_PC_SMT ? 2 : 1;
        }
        offset += record.Size;
    }
    return topology;
}

int choose_group(std::size_t idx) {
    Topology topology;
    if (!read_topology(topology))
        return -1;
    const std::vector<int> groups = node_assignment(topology);
    return idx < groups.size() ? groups[idx] : -1;
}

void bind_thread(std::size_t idx) {
    const int node = choose_group(idx);
    if (node < 0)
        return;

    const auto node_mask = kernel32_call<GetNumaNodeProcessorMaskExCall>("GetNumaNodeProcessorMaskEx");
    const auto set_affinity = kernel32_call<SetThreadGroupAffinityCall>("SetThreadGroupAffinity");
    if (!node_mask || !set_affinity)
        return;

    // node_mask fills in the node's group and processor mask, which go on to set_affinity
    // unchanged.
    GROUP_AFFINITY affinity{};
    if (node_mask(USHORT(node), &affinity))
        set_affinity(GetCurrentThread(), &affinity, nullptr);
}

} // namespace ProcessorGroups
