#include "tablebases/syzygy.h"

#include "uci/options.h"

namespace Syzygy {

void on_syzygy_path(const UciOption& option) { setup(option.text()); }

} // namespace Syzygy
