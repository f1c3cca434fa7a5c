// Runs a program (by default the built quillon binary) as a child process:
// feeds it standard input, collects standard output and standard error, and
// kills it when it outlives its time limit, so a hang fails a test instead of
// blocking it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct EngineRequest {
    std::vector<std::string> args; // program arguments after the program name
    std::string input;             // written to standard input, which is then closed
    std::string working_directory; // empty: the test's own
    std::chrono::milliseconds timeout{20000};
    std::string binary = QUILLON_BINARY;
};

struct EngineRun {
    std::string out;
    std::string err;
    int exit_code = -1; // -1 unless the process exited normally
    int signal = 0;     // the signal that ended it, if any
    bool timed_out = false;
};

EngineRun run_engine(const EngineRequest& request);

// Text split at '\n'; a final line break does not start another line.
std::vector<std::string> split_lines(const std::string& text);

// Standard output after the identification line, one element a line.
std::vector<std::string> replies(const EngineRun& run);

// A fresh directory under the system's temporary directory, removed with the object.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return dir; }

private:
    std::string dir;
};
