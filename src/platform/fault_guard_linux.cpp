#include "platform/fault_guard.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <mutex>

namespace Platform {

namespace {

// The guard running on this thread, if any.
thread_local sigjmp_buf* ActiveGuard = nullptr;

struct sigaction PreviousAction;
std::once_flag HandlerInstalled;

void on_bus_error(int, siginfo_t*, void*) {
    if (sigjmp_buf* const guard = ActiveGuard) {
        ActiveGuard = nullptr;
        siglongjmp(*guard, 1);
    }
    // Not a guarded read: the handling in place before takes over when the
    // faulting instruction runs again.
    sigaction(SIGBUS, &PreviousAction, nullptr);
}

void install_handler() {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked, as the
    // guard saves no signal mask (saving it would cost a system call).
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &PreviousAction);
}

} // namespace

bool run_guarded(void (*read)(void*), void* context) {
    std::call_once(HandlerInstalled, install_handler);
    sigjmp_buf guard;
    if (sigsetjmp(guard, 0) != 0)
        return false;
    ActiveGuard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    read(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ActiveGuard = nullptr;
    return true;
}

} // namespace Platform
