// An engine process driven over pipes by the long-running robustness tools:
// a reader thread collects standard output line by line (so the engine never
// blocks on a full pipe while the tool is busy), standard error goes to a
// file for a later scan, and writes give up after a timeout instead of
// hanging on an engine that stopped reading.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class EnginePipe {
public:
    using Clock = std::chrono::steady_clock;

    // Starts `binary` with no arguments; its standard error is written to
    // `stderr_file`. running() tells whether that worked.
    EnginePipe(const std::string& binary, const std::string& stderr_file);
    ~EnginePipe();
    EnginePipe(const EnginePipe&) = delete;
    EnginePipe& operator=(const EnginePipe&) = delete;

    bool running() const { return child > 0; }

    // Writes the line and a line break; false when the engine did not take
    // it within the timeout or its input is closed.
    bool send(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The next output line, waiting until the deadline; false when none came
    // (or the output ended: see output_ended).
    bool next_line(std::string& line, Clock::time_point deadline);
    bool output_ended();

    // Closes the engine's input and waits for it to end. The result is the
    // exit code, or -1 with `signal` set when a signal ended it, or -2 when it
    // was still running at the deadline (it is then killed).
    int finish(std::chrono::milliseconds timeout, int& signal);

private:
    void read_output();

    pid_t child = -1;
    int to_engine = -1;
    int from_engine = -1;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    bool ended = false;
};

// Sanitizer and runtime reports in a stream of standard error text: the
// first line that shows one, or empty.
std::string first_report_line(const std::string& text);

// The whole content of a file, empty if it cannot be read.
std::string read_file(const std::string& path);
