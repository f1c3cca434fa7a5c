/*
 * Runs a program as a child on three pipes and gathers what it writes until both output pipes
 * close or the deadline passes, then collects its exit status. One poll loop both feeds the input
 * and drains the outputs, so neither side blocks the other on a full pipe. A descriptor of -1
 * means closed: close_fd sets it, the loop ends on it and poll skips it.
 */
#include "support/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

Pipe make_pipe() {
    int fds[2];
    // The flag closes the original descriptors at exec, while the copies made by dup2 live on.
    // Otherwise the child would hold the writing end of its own input and never see it end.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    return {fds[0], fds[1]};
}

void close_fd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

[[noreturn]] void exec_child(const EngineRequest& request, Pipe& in, Pipe& out, Pipe& err) {
    dup2(in.read_end, STDIN_FILENO);
    dup2(out.write_end, STDOUT_FILENO);
    dup2(err.write_end, STDERR_FILENO);
    if (!request.working_directory.empty() && chdir(request.working_directory.c_str()) != 0)
        _exit(127);
    // Under the thread sanitizer the engine shares the tests' suppressions
    // (lock-free hash entries), as for the interactive engine.
    setenv("TSAN_OPTIONS", "suppressions=" QUILLON_SOURCE_DIR "/tests/tsan.supp", 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.binary.c_str()));
    for (const std::string& arg : request.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(request.binary.c_str(), argv.data());
    _exit(127);
}

} // namespace

EngineRun run_engine(const EngineRequest& request) {
    // A child that exits before reading all its input must not kill the test.
    signal(SIGPIPE, SIG_IGN);

    Pipe in = make_pipe(), out = make_pipe(), err = make_pipe();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        exec_child(request, in, out, err);

    // The outputs reach end of file only when no process holds a writing end, so the parent's
    // copies must go.
    close_fd(in.read_end);
    close_fd(out.write_end);
    close_fd(err.write_end);
    // A blocking write could wait on a full pipe while the child waits for its output to be read.
    fcntl(in.write_end, F_SETFL, O_NONBLOCK);
    if (request.input.empty())
        close_fd(in.write_end);

    EngineRun run;
    size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;

    while (out.read_end >= 0 || err.read_end >= 0) {
        // Truncated to whole milliseconds, so with 0.7 ms left the time is already up.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }

        pollfd fds[3] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}, {in.write_end, POLLOUT, 0}};
        // An interrupted poll leaves every revents at 0, so the round does nothing and the time
        // left is worked out anew.
        if (poll(fds, 3, int(left.count())) < 0 && errno != EINTR)
            break;

        char buffer[65536];
        std::string* targets[2] = {&run.out, &run.err};
        int* sources[2] = {&out.read_end, &err.read_end};
        for (int i = 0; i < 2; ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = read(*sources[i], buffer, sizeof buffer);
                if (n > 0)
                    targets[i]->append(buffer, size_t(n));
                else if (n == 0 || errno != EINTR)
                    close_fd(*sources[i]);
            }

        // Writing to a pipe the child has closed fails with EPIPE, which closes the input; a full
        // pipe (EAGAIN) just waits for the next round.
        if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
            const ssize_t n = write(in.write_end, request.input.data() + written, request.input.size() - written);
            if (n > 0)
                written += size_t(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == request.input.size())
                close_fd(in.write_end);
        }
    }

    close_fd(in.write_end);
    close_fd(out.read_end);
    close_fd(err.read_end);

    // Both output pipes are closed; the process may still be running.
    int status = 0;
    // After a timeout in the loop above the deadline has passed, so a child not yet reaped is
    // killed once more and waited for without WNOHANG.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(1000);
    }
    if (WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
