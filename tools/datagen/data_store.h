// The data store: a folder of record files that self-play only ever appends
// to, each with a recipe beside it (FILE.recipe) holding one line per run
// that added to it (date, evaluation, network, nodes, seed, ...) and one
// line when the run ended. It outlives any run, so generation is resumed
// across sessions and machines that keep the folder.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

namespace Training {

// $QUILLON_STORE if set, otherwise ~/.cache/quillon (./quillon-store
// without a home folder).
std::string default_store_directory();

std::string recipe_path(const std::string& recordFile);

// The whole records a record file holds, by its size (0 if it cannot be read).
uint64_t records_in_file(const std::string& path);

// Appends one line to the recipe of `recordFile`; false if it cannot be written.
bool append_recipe_line(const std::string& recordFile, const std::string& line);

// A short fingerprint of a network's bytes (FNV-1a, 48 bits in hex), so a
// recipe names exactly the network that played.
std::string network_fingerprint(std::span<const unsigned char> bytes);

// The current UTC time as 2026-12-20T17:55:03Z.
std::string utc_timestamp();

// Lists every record file under `directory` (recursively) with its record
// count and the runs its recipe names, then the total. False if the folder
// cannot be read.
bool summarise_store(const std::string& directory, std::ostream& out);

} // namespace Training
