// Lists of directories in one text, as the SyzygyPath option holds them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The characters that separate the directories of a list: ';' on every
// system, and also ':' where no path holds one (not on Windows, whose drive
// letters end with it).
extern const std::string_view PathListSeparators;

// The directories of a list, in order, without empty entries.
std::vector<std::string> split_path_list(const std::string& list);

} // namespace Platform
