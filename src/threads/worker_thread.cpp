#include "threads/worker_thread.h"

#include "platform/numa.h"

WorkerThread::WorkerThread(std::size_t idx, bool bindToNode) : index(idx), bind_to_node(bindToNode) {
    native = std::make_unique<NativeThread>(worker_entry, this, ThreadStackBytes);
    wait_for_idle();
}

WorkerThread::WorkerThread() : index(0), searching(false) {}

WorkerThread::~WorkerThread() {
    if (!native)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        exit_requested = true;
    }
    start_work();
    native->join();
}

void WorkerThread::worker_entry(void* self) { static_cast<WorkerThread*>(self)->worker_loop(); }

void WorkerThread::worker_loop() {
    if (bind_to_node)
        ProcessorGroups::bind_thread(index);

    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        searching = false;
        condition.notify_one();
        condition.wait(lock, [&] { return searching; });
        if (exit_requested)
            return;
        lock.unlock();
        think();
    }
}

void WorkerThread::start_work() {
    std::lock_guard<std::mutex> lock(mutex);
    searching = true;
    condition.notify_one();
}

void WorkerThread::wait_for_idle() {
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [&] { return !searching; });
}
