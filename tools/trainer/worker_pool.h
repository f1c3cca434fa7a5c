// A fixed set of threads that run one job together: run(job) calls
// job(index) once for every index 0..size()-1 (index 0 on the calling
// thread) and returns when all calls have returned.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Training {

class WorkerPool {
public:
    explicit WorkerPool(int threadCount);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return int(threads.size()) + 1; }
    void run(const std::function<void(int)>& job);

private:
    void serve(int index);

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    const std::function<void(int)>* currentJob = nullptr;
    uint64_t generation = 0;
    int pending = 0;
    bool quitting = false;
};

} // namespace Training
