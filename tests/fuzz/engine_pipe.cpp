/*
 * Runs a child process with its standard input and output on pipes and talks to it in lines. A
 * reader thread cuts the output into lines and queues them under `mutex`; next_line takes them
 * from the front in order of arrival. send writes from the caller's thread to a non-blocking
 * descriptor and polls for room until its deadline. finish closes the input, waits for the exit
 * and collects the status, while the destructor kills a child that is still there before it joins
 * the reader.
 */
#include "engine_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

EnginePipe::EnginePipe(const std::string& binary, const std::string& stderr_file) {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other engines the tool starts: a stray copy of in[1]
    // would hide the end of input from this one.
    if (pipe2(in, O_CLOEXEC) != 0)
        return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    const int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // An engine that ends while input is still being written must not end the tool.
    signal(SIGPIPE, SIG_IGN);

    child = fork();
    if (child == 0) {
        // dup2 copies do not carry the close-on-exec flag, so the standard descriptors survive the
        // exec.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (err >= 0)
            dup2(err, STDERR_FILENO);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must drop the child's ends: with out[1] still open here, the reader would never
    // see the end of the output.
    close(in[0]);
    close(out[1]);
    if (err >= 0)
        close(err);
    if (child < 0) {
        close(in[1]);
        close(out[0]);
        return;
    }
    to_engine = in[1];
    from_engine = out[0];
    fcntl(to_engine, F_SETFL, fcntl(to_engine, F_GETFL) | O_NONBLOCK);
    reader = std::thread(&EnginePipe::read_output, this);
}

EnginePipe::~EnginePipe() {
    if (child > 0) {
        // The kill comes first because it closes the child's end of the output pipe; read then
        // returns 0 and the join below can finish. from_engine stays open until the reader has
        // stopped using it.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (to_engine >= 0)
        close(to_engine);
    if (reader.joinable())
        reader.join();
    if (from_engine >= 0)
        close(from_engine);
}

void EnginePipe::read_output() {
    std::string partial;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(from_engine, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A line may span reads: "a\nb" then "c\n" yields "a" from the first and "bc" from the
        // second.
        partial.append(chunk, size_t(n));
        std::size_t start = 0;
        std::deque<std::string> complete;
        for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1)
            complete.push_back(partial.substr(start, end - start));
        partial.erase(0, start);
        if (!complete.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            for (std::string& line : complete)
                lines.push_back(std::move(line));
            arrived.notify_all();
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (!partial.empty())
        lines.push_back(partial);
    ended = true;
    arrived.notify_all();
}

bool EnginePipe::send(const std::string& line, std::chrono::milliseconds timeout) {
    if (to_engine < 0)
        return false;
    const std::string text = line + "\n";
    const auto deadline = Clock::now() + timeout;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(to_engine, text.data() + done, text.size() - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        // A full pipe (EAGAIN) or an interrupted call leads to another try; other errors, such as
        // EPIPE from an ended engine, give up at once.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{to_engine, POLLOUT, 0};
        poll(&p, 1, int(left));
    }
    return true;
}

bool EnginePipe::next_line(std::string& line, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    // Queued lines are still handed out after the output has ended or the deadline has passed;
    // false means the queue is empty.
    arrived.wait_until(lock, deadline, [&] { return !lines.empty() || ended; });
    if (lines.empty())
        return false;
    line = std::move(lines.front());
    lines.pop_front();
    return true;
}

bool EnginePipe::output_ended() {
    std::lock_guard<std::mutex> lock(mutex);
    return ended && lines.empty();
}

int EnginePipe::finish(std::chrono::milliseconds timeout, int& signal_number) {
    signal_number = 0;
    if (to_engine >= 0) {
        close(to_engine);
        to_engine = -1;
    }
    if (child <= 0)
        return -2;
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (Clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            child = -1;
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The child is reaped, so its number must be forgotten: the system may reuse it, and the
    // destructor would signal another process.
    child = -1;
    if (WIFSIGNALED(status)) {
        signal_number = WTERMSIG(status);
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string first_report_line(const std::string& text) {
    static const char* const Markers[] = {
        "ERROR: AddressSanitizer",    "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer",
        "UndefinedBehaviorSanitizer", "terminate called",     "Assertion"};
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);)
        for (const char* marker : Markers)
            if (line.find(marker) != std::string::npos)
                return line;
    return "";
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}
