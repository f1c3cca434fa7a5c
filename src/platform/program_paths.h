// Where the program was started from; network files are looked up relative
// to the binary directory.
#pragma once

#include <string>

struct ProgramPaths {
    std::string program_path;      // the first program argument
    std::string working_directory; // empty when it cannot be read
    std::string binary_directory;  // ends with the path separator
};

// The paths for a program path and working directory. The binary directory is
// the program path up to its last separator; a program path without one means
// the working directory.
ProgramPaths make_program_paths(const std::string& program_path, const std::string& working_directory);

// Recorded once at start-up, read afterwards.
void record_program_paths(int argc, char* argv[]);
const ProgramPaths& program_paths();
