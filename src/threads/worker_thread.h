// An operating-system thread of the search pool: it sleeps between searches
// and, each time it is woken, runs think() once. The search's thread types
// (search/thread.h) say what think does.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/native_thread.h"

// Whether the pool's threads are threads of the system. A build without
// them (the single-threaded WebAssembly engine, worker_thread_inline.cpp)
// runs the work on the caller's thread: start_work returns once think has
// finished, and the pool holds the main thread only.
#if defined(QUILLON_SINGLE_THREADED)
constexpr bool HasWorkerThreads = false;
#else
constexpr bool HasWorkerThreads = true;
#endif

class WorkerThread {
public:
    // Starts the operating-system thread and returns once it sleeps. With
    // bindToNode (many threads on a machine with several NUMA nodes) the
    // thread first binds itself to the node of its index.
    WorkerThread(std::size_t index, bool bindToNode);
    // Without an operating-system thread: start_work and wait_for_idle must
    // not be called.
    WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Wakes the thread to leave and joins it. The thread must be idle.
    virtual ~WorkerThread();

    // The work of one wake-up.
    virtual void think() = 0;

    // Wakes the thread to run think (or to leave, once exit is requested).
    void start_work();
    // Returns once the thread has finished its work and sleeps again.
    void wait_for_idle();

    std::size_t index; // position in the pool, 0 for the main thread

private:
    static void worker_entry(void* self);
    void worker_loop();

    std::mutex mutex;
    std::condition_variable condition;
    bool exit_requested = false;
    bool searching = true;
    bool bind_to_node = false;
    std::unique_ptr<NativeThread> native;
};

// Threads run deep recursions: every ply keeps a state record and a move
// array on the stack.
constexpr std::size_t ThreadStackBytes = 8 * 1024 * 1024;
