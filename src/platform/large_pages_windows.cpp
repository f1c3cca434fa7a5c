#include <cstdlib>
#include <iostream>

#include "platform/large_page_plan.h"
#include "platform/memory.h"
#include "platform/process_exit.h"
#include "platform/windows_api.h"

namespace {

// Large pages need the lock-memory privilege, which an account holds only
// when an administrator granted it; the process token has it switched off
// and enables it just for the allocation.
class WindowsPages {
public:
    std::size_t large_page_minimum() { return GetLargePageMinimum(); }

    bool enable_lock_memory_privilege() {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return false;

        TOKEN_PRIVILEGES wanted{};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &wanted.Privileges[0].Luid)) {
            close_token();
            return false;
        }

        // The call also succeeds when the account lacks the privilege; the
        // last error (ERROR_NOT_ALL_ASSIGNED) is what tells.
        DWORD previousLength = 0;
        if (!AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous, &previous, &previousLength)
            || GetLastError() != ERROR_SUCCESS) {
            close_token();
            return false;
        }
        return true;
    }

    void restore_privilege() {
        AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr);
        close_token();
    }

    void* allocate(std::size_t bytes, bool largePages) {
        const DWORD type = MEM_RESERVE | MEM_COMMIT | (largePages ? MEM_LARGE_PAGES : 0);
        return VirtualAlloc(nullptr, bytes, type, PAGE_READWRITE);
    }

private:
    void close_token() {
        CloseHandle(token);
        token = nullptr;
    }

    HANDLE token = nullptr;
    TOKEN_PRIVILEGES previous{};
};

} // namespace

void* alloc_large_pages(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    WindowsPages system;
    return Platform::allocate_preferring_large_pages(system, bytes);
}

void* alloc_thread_table_pages(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    WindowsPages system;
    return system.allocate(bytes, false);
}

void free_large_pages(void* block) {
    if (!block || VirtualFree(block, 0, MEM_RELEASE))
        return;
    const DWORD error = GetLastError(); // before the stream's own calls reset it
    std::cerr << "Failed to free large page memory. Error code: 0x" << std::hex << error << std::dec << std::endl;
    exit_at_once(1);
}
