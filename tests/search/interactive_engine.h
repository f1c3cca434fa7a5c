// The real engine binary on a pair of pipes, driven one line at a time, so a
// test can send a command while a search runs and wait for a given reply.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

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

    pid_t child = -1;
    int toEngine = -1;
    int fromEngine = -1;
    std::string buffered;
};

// The words of a line.
std::vector<std::string> words_of(const std::string& line);
