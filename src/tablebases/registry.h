// The tables found along the search path: discovery, the key-to-table
// registry, and mapping a table's file on first use.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/types.h"
#include "tablebases/table.h"

namespace Syzygy {

// Largest piece count among the registered tables; 0 when there are none.
extern int LargestTableSize;

// Forgets every table (unmapping their files), then registers the WDL tables
// found along `paths` (directories separated by ';', and also by ':' except
// on Windows; empty or "<empty>" for none) and returns how many, or nothing
// when there are no directories. Must not run while a search probes.
std::optional<std::size_t> setup(const std::string& paths);

// The WDL and DTZ tables of a material key, or null when none is registered.
Table* find_table(Key materialKey, TableKind kind);

// Maps and parses the table's file on first use (once per table, whichever
// thread asks first). Returns the mapping base, or null when the file is
// missing or unusable, which is remembered so it is not looked for again.
const uint8_t* map_table(Table& table);

// Stops all probing of a mapped table whose file turned out unreadable (a
// read faulted) or inconsistent, and reports it on standard error once.
// Safe while other threads probe it.
void drop_table(Table& table, bool unreadable);

// Path of the first readable file with this name along the search path, or
// empty.
std::string locate_file(const std::string& name);

} // namespace Syzygy
