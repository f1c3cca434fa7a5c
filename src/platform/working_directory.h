// The process's current working directory.
#pragma once

#include <string>

// Empty when the directory cannot be read (removed, or longer than the buffer).
std::string current_directory();
