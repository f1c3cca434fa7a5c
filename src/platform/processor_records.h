// The machine's topology from the records GetLogicalProcessorInformationEx
// fills in (Windows only).
#pragma once

#include <cstddef>

#include "platform/numa.h"

namespace ProcessorGroups {

// Walks the variable-size records in `buffer` (`length` bytes): every NUMA
// node record counts a node, every processor core record a core with one
// logical processor, or two when the core runs simultaneous multithreading.
// Records of other kinds are skipped; a record whose size is zero or runs past
// the buffer ends the walk.
Topology topology_from_records(const void* buffer, std::size_t length);

} // namespace ProcessorGroups
