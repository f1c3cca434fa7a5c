/*
 * Each run publishes a job under the mutex by raising the generation, takes index 0 itself, and
 * waits until the workers have counted pending down to zero. Calls to run must not overlap, as
 * they share this state.
 */
#include "trainer/worker_pool.h"

namespace Training {

WorkerPool::WorkerPool(int threadCount) {
    for (int i = 1; i < threadCount; ++i)
        threads.emplace_back([this, i] { serve(i); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex);
        quitting = true;
    }
    wake.notify_all();
    for (std::thread& t : threads)
        t.join();
}

void WorkerPool::run(const std::function<void(int)>& job) {
    {
        std::lock_guard lock(mutex);
        // Keeping a pointer suffices because run outlasts every use of the job.
        currentJob = &job;
        pending = int(threads.size());
        ++generation;
    }
    wake.notify_all();
    job(0);
    std::unique_lock lock(mutex);
    done.wait(lock, [this] { return pending == 0; });
    currentJob = nullptr;
}

void WorkerPool::serve(int index) {
    uint64_t seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock lock(mutex);
            // The generation test stops a worker from repeating a job.
            wake.wait(lock, [&] { return quitting || generation != seen; });
            if (quitting)
                return;
            seen = generation;
            job = currentJob;
        }
        (*job)(index);
        std::lock_guard lock(mutex);
        if (--pending == 0)
            done.notify_one();
    }
}

} // namespace Training
