/*
 * Starts a Windows child process with its three standard streams on pipes and tidies the text that
 * comes back. start_child makes the pipes, quotes the arguments into one command line, launches
 * the program and gives up the child's ends. The caller is left with the process handle and three
 * pipe ends, to be closed with close_handle.
 */
#include "support/child_process_windows.h"

namespace {

// One argument as the C runtime's command-line splitter reads it back.
std::string quoted(const std::string& arg) {
    // Backslashes alone need no quotes, but an empty argument does, or it would vanish from the
    // command line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: one backslash and a quote become three
        // backslashes and a quote.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows, so trailing backslashes are doubled or the last would escape it.
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

// A pipe whose `child_end` the child inherits and whose other end it does not.
bool make_pipe(HANDLE& read_end, HANDLE& write_end, bool child_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 16))
        return false;
    // A child that inherited the writing end of its own input would never see that input end.
    SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
    return true;
}

} // namespace

void close_handle(HANDLE& handle) {
    if (handle)
        CloseHandle(handle);
    handle = nullptr;
}

ChildProcess start_child(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& working_directory) {
    ChildProcess child;
    HANDLE in_read = nullptr, out_write = nullptr, err_write = nullptr;
    if (!make_pipe(in_read, child.to_child, true) || !make_pipe(child.from_child, out_write, false)
        || !make_pipe(child.errors, err_write, false))
        return {};

    std::string command = quoted(binary);
    for (const std::string& arg : args)
        command += " " + quoted(arg);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION info{};
    const bool started =
        CreateProcessA(binary.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       working_directory.empty() ? nullptr : working_directory.c_str(), &startup, &info);
    // While this process keeps a writing end open, reading the child's output never reaches its
    // end.
    close_handle(in_read);
    close_handle(out_write);
    close_handle(err_write);
    if (!started) {
        close_handle(child.to_child);
        close_handle(child.from_child);
        close_handle(child.errors);
        return {};
    }
    CloseHandle(info.hThread);
    child.process = info.hProcess;
    return child;
}

std::string text_from_pipe(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    // A CR without LF stays: CR CR LF gives CR LF.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += bytes[i];
    return text;
}
