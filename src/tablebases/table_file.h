// Reading the header of a mapped tablebase file into its subtables.
#pragma once

#include "tablebases/table.h"

namespace Syzygy {

constexpr uint8_t WdlMagic[4] = {0x71, 0xE8, 0x23, 0x5D};
constexpr uint8_t DtzMagic[4] = {0xD7, 0x66, 0x0C, 0xA5};

// Parses the mapped file of `table` (magic already checked). Every offset the
// probes will follow is checked against the file's length, so a file that
// passes can be probed without reading outside the mapping; false otherwise.
bool parse_table_file(Table& table);

} // namespace Syzygy
