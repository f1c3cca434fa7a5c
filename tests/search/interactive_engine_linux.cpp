/*
 * Starts the engine with fork and exec on two pipes and exchanges text lines with it. Output
 * collects in buffered, from which read_line cuts one line at a time. The destructor kills and
 * reaps an engine that wait_for_exit has not already reaped.
 */
#include "interactive_engine.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

InteractiveEngine::InteractiveEngine() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return;
    child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        // The child must drop its copy of the write end of its own input, or it would never see
        // end of file when the test closes that pipe.
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        // Under the thread sanitizer the engine shares the tests' suppressions
        // (lock-free hash entries).
        setenv("TSAN_OPTIONS", "suppressions=" QUILLON_SOURCE_DIR "/tests/tsan.supp", 0);
        execl(QUILLON_BINARY, QUILLON_BINARY, static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit skips the exit handlers and buffered output inherited
        // from the test process.
        _exit(127);
    }
    close(in[0]);
    // With this copy left open, read would never report end of file after the engine exits.
    close(out[1]);
    toEngine = in[1];
    fromEngine = out[0];
    // Writing to an engine that has exited then returns an error instead of ending the whole test
    // process.
    signal(SIGPIPE, SIG_IGN);
}

InteractiveEngine::~InteractiveEngine() {
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (toEngine >= 0)
        close(toEngine);
    if (fromEngine >= 0)
        close(fromEngine);
}

void InteractiveEngine::send(const std::string& line) {
    const std::string text = line + "\n";
    if (toEngine >= 0 && write(toEngine, text.data(), text.size()) < 0)
        return;
}

bool InteractiveEngine::read_line(std::string& line, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const size_t end = buffered.find('\n');
        if (end != std::string::npos) {
            line = buffered.substr(0, end);
            buffered.erase(0, end + 1);
            return true;
        }
        // Whole milliseconds are rounded down, so less than one left counts as expired.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fromEngine, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = read(fromEngine, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        // One read may bring several lines or part of one; the rest waits in buffered for the next
        // call.
        buffered.append(chunk, size_t(n));
    }
}

int InteractiveEngine::wait_for_exit(std::chrono::milliseconds timeout) {
    close(toEngine);
    toEngine = -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // Keep draining the output so the engine never blocks on a full pipe.
        std::string line;
        read_line(line, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        if (waitpid(child, &status, WNOHANG) == child) {
            // Marks the process as reaped, so the destructor does not signal a process number that
            // may be in use again.
            child = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    return -1;
}
