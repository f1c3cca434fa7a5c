/*
 * Reads the directory with getcwd into a 40000-byte buffer; a null result becomes an empty string.
 */
#include "platform/working_directory.h"

#include <unistd.h>

#include <vector>

std::string current_directory() {
    std::vector<char> buffer(40000);
    return getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

const char* path_separators() { return "/"; }
