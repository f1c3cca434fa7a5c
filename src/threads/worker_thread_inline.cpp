#include "threads/worker_thread.h"

// Without threads of the system the work runs on the caller's thread, which
// is never busy when another caller asks.
WorkerThread::WorkerThread(std::size_t idx, bool) : index(idx), searching(false) {}

WorkerThread::WorkerThread() : index(0), searching(false) {}

WorkerThread::~WorkerThread() = default;

void WorkerThread::start_work() { think(); }

void WorkerThread::wait_for_idle() {}
