#include "platform/working_directory.h"

#include <direct.h>

#include <vector>

std::string current_directory() {
    std::vector<char> buffer(40000);
    return _getcwd(buffer.data(), int(buffer.size())) ? std::string(buffer.data()) : std::string();
}

// Windows takes both; a path it builds itself uses the backslash.
const char* path_separators() { return "\\/"; }
