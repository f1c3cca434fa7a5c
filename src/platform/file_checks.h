// Checks made before a named file is opened, so that a pipe, a device or a
// directory given where a file is expected can neither block the caller nor
// feed it the console's own input.
#pragma once

#include <string>

namespace Platform {

enum class FileCheck {
    Usable,     // a regular file (for a log also a name to create, or a terminal)
    Missing,    // nothing of that name
    NotRegular, // a pipe, socket, device or directory
};

// Whether `path` names a regular file that can be read. Never blocks.
FileCheck check_input_file(const std::string& path);

// Whether `path` can take a log: a regular file, a name not yet taken (the
// open creates the file, or fails with the reason), or a terminal. Never
// blocks and never gives Missing.
FileCheck check_log_file(const std::string& path);

// The system's text for an error number, for messages.
std::string error_text(int error);

} // namespace Platform
