#include "platform/fault_guard.h"

#include <atomic>
#include <mutex>

#include "platform/windows_api.h"

namespace Platform {

namespace {

// The jump buffer (five words, as the compiler's own setjmp keeps) of the
// guard running on this thread, if any.
thread_local void** ActiveGuard = nullptr;

std::once_flag HandlerInstalled;

// A vectored handler sees the exception first, on the faulting thread's own
// stack; the jump leaves the dispatch like the end of a guarded block would.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) {
        if (void** const guard = ActiveGuard) {
            ActiveGuard = nullptr;
            __builtin_longjmp(guard, 1);
        }
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void install_handler() { AddVectoredExceptionHandler(1, on_exception); }

} // namespace

bool run_guarded(void (*read)(void*), void* context) {
    std::call_once(HandlerInstalled, install_handler);
    void* guard[5] = {};
    if (__builtin_setjmp(guard) != 0)
        return false;
    ActiveGuard = guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    read(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ActiveGuard = nullptr;
    return true;
}

} // namespace Platform
