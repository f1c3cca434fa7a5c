/*
 * Runs a worker that sleeps between searches. One mutex and one condition guard the searching
 * flag: start_work sets it and wakes the worker, and worker_loop clears it when idle, which
 * releases wait_for_idle.
 */
#include "threads/thread.h"

#include <cstring>

#include "platform/numa.h"
#include "uci/options.h"

Thread::Thread(std::size_t idx) : index(idx) {
    clear_statistics();
    native = std::make_unique<NativeThread>(worker_entry, this, ThreadStackBytes);
    wait_for_idle();
}

// Creates no native thread, so the destructor has nothing to wake or join.
Thread::Thread() : index(0), searching(false) { clear_statistics(); }

Thread::~Thread() {
    if (!native)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set before the wake-up so the worker leaves instead of thinking; the inner scope frees
        // the mutex, which start_work locks again.
        exit_requested = true;
    }
    start_work();
    native->join();
}

void Thread::worker_entry(void* self) { static_cast<Thread*>(self)->worker_loop(); }

void Thread::worker_loop() {
    if (std::size_t(Options["Threads"]) > ProcessorGroups::BindingThreshold)
        ProcessorGroups::bind_thread(index);

    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        searching = false;
        condition.notify_one();
        condition.wait(lock, [&] { return searching; });
        if (exit_requested)
            return;
        // Released so that other threads can take the mutex during the search.
        lock.unlock();
        think();
    }
}

void Thread::start_work() {
    std::lock_guard<std::mutex> lock(mutex);
    // Call it on an idle worker: a start during a search is wiped when the loop clears the flag.
    searching = true;
    condition.notify_one();
}

void Thread::wait_for_idle() {
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [&] { return !searching; });
}

void Thread::clear_statistics() {
    std::memset(&counter_moves, 0, sizeof counter_moves);
    std::memset(&from_to_history, 0, sizeof from_to_history);
    std::memset(&ply_history, 0, sizeof ply_history);
    std::memset(&capture_history, 0, sizeof capture_history);
    std::memset(follow_up_history.get(), 0, sizeof *follow_up_history);
    // The sentinel tables answer "bad continuation" so that moves after a
    // null move or before the root are not favoured.
    for (auto& byCheck : follow_up_history->table)
        for (auto& byCapture : byCheck)
            for (auto& entry : byCapture[NoPiece][SqA1].entry)
                for (auto& e : entry)
                    e.set(-1);
}
