/*
 * Runs the engine as a child process whose output a reader thread moves into buffered. The mutex
 * guards buffered and closed, and read_line sleeps on the condition variable until a line, the end
 * of output or the deadline arrives.
 */
#include "interactive_engine.h"

InteractiveEngine::InteractiveEngine() {
    child = start_child(QUILLON_BINARY, {}, {});
    if (!child.process)
        return;
    // Nothing is read from standard error here: the engine gets none.
    close_handle(child.errors);
    reader = std::thread([this] {
        char chunk[4096];
        DWORD n = 0;
        // The blocking read happens outside the lock, so read_line can take finished lines
        // meanwhile.
        while (ReadFile(child.from_child, chunk, sizeof chunk, &n, nullptr) && n > 0) {
            std::lock_guard<std::mutex> lock(mutex);
            buffered.append(chunk, n);
            arrived.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        arrived.notify_all();
    });
}

InteractiveEngine::~InteractiveEngine() {
    if (child.process) {
        // The process must end first: that breaks the pipe and lets the reader leave ReadFile,
        // without which join would hang. The handles are closed last because the reader uses one.
        TerminateProcess(child.process, 1);
        WaitForSingleObject(child.process, INFINITE);
    }
    if (reader.joinable())
        reader.join();
    close_handle(child.to_child);
    close_handle(child.from_child);
    close_handle(child.process);
}

void InteractiveEngine::send(const std::string& line) {
    const std::string text = line + "\n";
    DWORD n = 0;
    if (child.to_child)
        WriteFile(child.to_child, text.data(), DWORD(text.size()), &n, nullptr);
}

bool InteractiveEngine::read_line(std::string& line, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    // Lines end in CR LF; a line is complete at its LF.
    arrived.wait_until(lock, deadline, [&] { return buffered.find('\n') != std::string::npos || closed; });
    const size_t end = buffered.find('\n');
    // An unfinished last line is never returned, even after the output closes.
    if (end == std::string::npos)
        return false;
    line = buffered.substr(0, end);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    buffered.erase(0, end + 1);
    return true;
}

int InteractiveEngine::wait_for_exit(std::chrono::milliseconds timeout) {
    close_handle(child.to_child);
    if (!child.process || WaitForSingleObject(child.process, DWORD(timeout.count())) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(child.process, &code);
    close_handle(child.process);
    // Codes from 0xC0000000 to 0xCFFFFFFF come from crashes, such as 0xC0000005 for an access
    // violation, and are reported as -1.
    return (code & 0xF0000000) == 0xC0000000 ? -1 : int(code);
}
