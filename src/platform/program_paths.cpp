#include "platform/program_paths.h"

#include "platform/working_directory.h"

namespace {

ProgramPaths recorded_paths;

} // namespace

ProgramPaths make_program_paths(const std::string& program_path, const std::string& working_directory) {
    ProgramPaths paths{program_path, working_directory, {}};

    const std::string separators = path_separators();
    const std::string dot_directory{'.', separators[0]};
    const size_t last_separator = program_path.find_last_of(separators);
    paths.binary_directory =
        last_separator == std::string::npos ? dot_directory : program_path.substr(0, last_separator + 1);

    // A relative "./" start becomes absolute. Without a working directory the
    // dot stays: replacing it by nothing would point at the root directory.
    if (!working_directory.empty() && paths.binary_directory.starts_with(dot_directory))
        paths.binary_directory.replace(0, 1, working_directory);

    return paths;
}

void record_program_paths(int argc, char* argv[]) {
    recorded_paths = make_program_paths(argc > 0 && argv[0] ? argv[0] : "", current_directory());
}

const ProgramPaths& program_paths() { return recorded_paths; }
