// A child process on three pipes, for the Windows side of the test harness.
#pragma once

#include <string>
#include <vector>

#include "platform/windows_api.h"

struct ChildProcess {
    HANDLE process = nullptr;
    HANDLE to_child = nullptr;   // the child's standard input
    HANDLE from_child = nullptr; // its standard output
    HANDLE errors = nullptr;     // its standard error
};

// Starts `binary` with `args` (quoted as the C runtime splits them) in
// `working_directory` (empty: this one). All handles are null on failure.
ChildProcess start_child(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& working_directory);

// Closes a handle and nulls it; null handles are left alone.
void close_handle(HANDLE& handle);

// Text read from a child's pipe as a text-mode stream would deliver it:
// CR LF line ends become LF.
std::string text_from_pipe(const std::string& bytes);
