// The process's current working directory, and how paths separate directories.
#pragma once

#include <string>

// Empty when the directory cannot be read (removed, or longer than the buffer).
std::string current_directory();

// The characters that end a directory name in a path; the first is the one the
// system itself writes.
const char* path_separators();
