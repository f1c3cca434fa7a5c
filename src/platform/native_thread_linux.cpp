/*
 * Runs a plain function on a pthread with the requested stack size. The function and its argument
 * travel in a heap record, which the new thread frees before it calls the function.
 */
#include "platform/native_thread.h"

#include <pthread.h>

#include <system_error>

namespace {

struct Launch {
    NativeThread::Entry entry;
    void* argument;
};

void* run_launch(void* raw) {
    const Launch launch = *static_cast<Launch*>(raw);
    delete static_cast<Launch*>(raw);
    launch.entry(launch.argument);
    return nullptr;
}

} // namespace

NativeThread::NativeThread(Entry entry, void* argument, std::size_t stackBytes) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    auto* launch = new Launch{entry, argument};
    pthread_t thread;
    const int failure = pthread_create(&thread, &attributes, run_launch, launch);
    pthread_attr_destroy(&attributes);
    if (failure) {
        // No thread was started, so run_launch will not free the record; it is released here
        // before the throw.
        delete launch;
        throw std::system_error(failure, std::generic_category(), "pthread_create");
    }
    handle = std::uintptr_t(thread);
}

void NativeThread::join() {
    if (!joined)
        pthread_join(pthread_t(handle), nullptr);
    joined = true;
}
