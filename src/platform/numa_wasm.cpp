#include "platform/numa.h"

// WebAssembly knows nothing of the processors it runs on: there are no nodes
// to bind to.
namespace ProcessorGroups {

int choose_group(std::size_t) { return -1; }

void bind_thread(std::size_t) {}

} // namespace ProcessorGroups
