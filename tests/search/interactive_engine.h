// The real engine binary on a pair of pipes, driven one line at a time, so a
// test can send a command while a search runs and wait for a given reply.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#ifdef _WIN32
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/child_process_windows.h"
#else
#include <sys/types.h>
#endif

class InteractiveEngine {
public:
    InteractiveEngine();
    ~InteractiveEngine();
    InteractiveEngine(const InteractiveEngine&) = delete;
    InteractiveEngine& operator=(const InteractiveEngine&) = delete;

    void send(const std::string& line);

    // Lines read up to and including the first that starts with `prefix`;
    // `found` is false when the time ran out (or the engine closed its output) first.
    std::vector<std::string> read_until(const std::string& prefix, bool& found,
                                        std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

    // Closes standard input and waits for the exit code (-1 on a signal or
    // when the engine is still running after the timeout, which kills it).
    int wait_for_exit(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

private:
    bool read_line(std::string& line, std::chrono::steady_clock::time_point deadline);

#ifdef _WIN32
    // A reader thread drains the engine's output into `buffered`.
    ChildProcess child;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable arrived;
    bool closed = false; // the engine closed its output
#else
    pid_t child = -1;
    int toEngine = -1;
    int fromEngine = -1;
#endif
    std::string buffered;
};

// The words of a line.
std::vector<std::string> words_of(const std::string& line);
