#include "tablebases/syzygy.h"

#include "threads/thread_pool.h"
#include "uci/options.h"

namespace Syzygy {

// The tables are unmapped and rebuilt: never under a running search, which
// may be reading them.
void on_syzygy_path(const UciOption& option) {
    Threads.wait_for_search_finished();
    setup(option.text());
}

} // namespace Syzygy
