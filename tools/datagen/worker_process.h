// Self-play worker processes. The engine's search is one per process (its
// hash table, limits and stop flag are process-wide), so every game slot is
// a forked child running its own engine with one search thread, sending
// finished games to the parent through a pipe.
//
// Pipe format, per game: a uint32 record count, then the records.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/training_record.h"
#include "datagen/self_play.h"

namespace Training {

struct WorkerJob {
    const std::vector<std::string>* openings;
    SelfPlaySettings settings;
    uint64_t seed;
    int argc;
    char** argv;
};

class WorkerProcess {
public:
    // Forks a worker playing games until its pipe closes. `otherFds` are
    // the parent's descriptors the child must not keep open. False if the
    // pipe or the process cannot be made.
    bool start(const WorkerJob& job, const std::vector<int>& otherFds);
    // Reads what the pipe holds; false at end of file (the worker is gone).
    bool read_available();
    // Moves the complete games received so far to `games`.
    void take_games(std::vector<std::vector<TrainingRecord>>& games);
    // Ends the worker and reaps it.
    void stop();

    int fd() const { return readFd; }
    pid_t pid() const { return child; }

private:
    pid_t child = -1;
    int readFd = -1;
    std::vector<char> buffer;
};

} // namespace Training
