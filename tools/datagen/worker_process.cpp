/*
 * Runs self-play in forked children and carries finished games back through pipes. start makes the
 * pipe and the child, which loops in run_worker writing a count and then the records; the parent
 * gathers raw bytes with read_available and cuts whole games from them with take_games. Both ends
 * are the same program, so counts and records travel as plain memory bytes.
 */
#include "datagen/worker_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace Training {

namespace {

// A write may be interrupted or take only part of the data, so the loop goes on from where the
// last one stopped.
bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n, size -= std::size_t(n);
    }
    return true;
}

// The child's life. It never returns and leaves with _exit: the parent's
// buffered output (the record file among it) must not be flushed twice.
[[noreturn]] void run_worker(const WorkerJob& job, int writeFd) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The signal covers only a parent that dies after the prctl call. If it died between fork and
    // that call, the child may already belong to process 1.
    if (getppid() == 1)
        _exit(0);
    // The search reports on standard output; nobody reads it here.
    if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
        dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    if (!setup_self_play_engine(job.argc, job.argv, job.settings)) {
        std::cerr << "datagen: the network " << job.settings.evalFile << " did not load\n";
        _exit(3);
    }

    std::mt19937_64 rng(job.seed);
    const std::vector<std::string>& openings = *job.openings;
    // Needs at least one opening, as the range ends at size() - 1.
    std::uniform_int_distribution<std::size_t> pick(0, openings.size() - 1);
    for (;;) {
        const SelfPlayGame game = play_game(openings[pick(rng)], job.settings, rng);
        // A game without records still sends its zero count, and the parent receives it as an
        // empty game.
        const uint32_t count = uint32_t(game.records.size());
        if (!write_all(writeFd, &count, sizeof count)
            || !write_all(writeFd, game.records.data(), count * sizeof(TrainingRecord)))
            _exit(0); // the parent has finished
    }
}

} // namespace

bool WorkerProcess::start(const WorkerJob& job, const std::vector<int>& otherFds) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // Emptied before fork duplicates the buffer, so the child holds no copy of pending text.
    std::cout.flush();
    const pid_t pid = fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Another worker's pipe held open here would outlive its reader.
        for (const int fd : otherFds)
            ::close(fd);
        run_worker(job, fds[1]);
    }
    ::close(fds[1]);
    child = pid;
    readFd = fds[0];
    buffer.clear();
    return true;
}

bool WorkerProcess::read_available() {
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(readFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // One successful read, of at most 65536 bytes, ends the call, so a game may arrive over
        // several calls.
        buffer.insert(buffer.end(), chunk, chunk + n);
        return true;
    }
}

void WorkerProcess::take_games(std::vector<std::vector<TrainingRecord>>& games) {
    std::size_t at = 0;
    for (;;) {
        uint32_t count;
        // A count or game cut off by the end of a read stays in the buffer for the next call.
        if (buffer.size() - at < sizeof count)
            break;
        // Copied because a count can start at an offset that is not aligned for a uint32.
        std::memcpy(&count, buffer.data() + at, sizeof count);
        const std::size_t bytes = std::size_t(count) * sizeof(TrainingRecord);
        if (buffer.size() - at - sizeof count < bytes)
            break;
        std::vector<TrainingRecord>& game = games.emplace_back(count);
        std::memcpy(game.data(), buffer.data() + at + sizeof count, bytes);
        at += sizeof count + bytes;
    }
    buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(at));
}

// The -1 values mark what is already released, so a second call does nothing.
void WorkerProcess::stop() {
    if (readFd >= 0)
        ::close(readFd);
    readFd = -1;
    if (child > 0) {
        kill(child, SIGTERM);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    child = -1;
}

} // namespace Training
