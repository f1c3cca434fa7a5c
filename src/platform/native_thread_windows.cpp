#include <process.h>

#include <cerrno>
#include <system_error>

#include "platform/native_thread.h"
#include "platform/windows_api.h"

namespace {

struct Launch {
    NativeThread::Entry entry;
    void* argument;
};

unsigned __stdcall run_launch(void* raw) {
    const Launch launch = *static_cast<Launch*>(raw);
    delete static_cast<Launch*>(raw);
    launch.entry(launch.argument);
    return 0;
}

} // namespace

// The C runtime's thread start (not CreateThread) sets up its per-thread
// state. The stack size is reserved, not committed: pages are committed as
// the search goes deeper.
NativeThread::NativeThread(Entry entry, void* argument, std::size_t stackBytes) {
    auto* launch = new Launch{entry, argument};
    const std::uintptr_t thread =
        _beginthreadex(nullptr, unsigned(stackBytes), run_launch, launch, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0) {
        const int error = errno; // set by _beginthreadex
        delete launch;
        throw std::system_error(error, std::generic_category(), "_beginthreadex");
    }
    handle = thread;
}

void NativeThread::join() {
    if (joined)
        return;
    HANDLE thread = reinterpret_cast<HANDLE>(handle);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    joined = true;
}
