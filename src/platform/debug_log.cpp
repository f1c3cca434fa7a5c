#include "platform/debug_log.h"

#include <cerrno>
#include <iostream>

#include "platform/file_checks.h"

// Flushes the log first, and drops the lock before the console flush so that a slow console cannot
// hold up logging.
int Tie::sync() {
    {
        std::lock_guard<std::mutex> lock(log_lock);
        log->pubsync();
    }
    return wrapped->pubsync();
}

Tie::int_type Tie::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    return log_char(wrapped->sputc(traits_type::to_char_type(c)));
}

Tie::int_type Tie::uflow() { return log_char(wrapped->sbumpc()); }

// Receives the wrapped call's result, so end of input or a failed write (eof) is returned
// unlogged.
Tie::int_type Tie::log_char(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return c;
    std::lock_guard<std::mutex> lock(log_lock);
    if (last_logged == '\n')
        log->sputn(prefix, 3);
    log->sputc(traits_type::to_char_type(c));
    last_logged = traits_type::to_char_type(c);
    return c;
}

DebugLog::DebugLog()
    : input(std::cin.rdbuf(), file.rdbuf(), ">> ", last_logged, log_lock),
      output(std::cout.rdbuf(), file.rdbuf(), "<< ", last_logged, log_lock) {}

// Runs at the normal process exit: the console must not keep pointing at
// ties whose log file is gone. (A fatal exit runs no destructors; it flushes
// the console, and so the log, first.)
DebugLog::~DebugLog() { close(); }

DebugLog& DebugLog::instance() {
    static DebugLog log;
    return log;
}

std::string DebugLog::start(const std::string& name) {
    DebugLog& log = instance();
    if (name.empty()) {
        log.close();
        return {};
    }

    if (Platform::check_log_file(name) != Platform::FileCheck::Usable)
        return "not a regular file or a terminal";
    std::ofstream next(name, std::ios::out | std::ios::app);
    if (!next.is_open())
        return "cannot be opened for writing: " + Platform::error_text(errno);

    // The ties write to the buffer of `file`: swapping the streams moves the
    // new file under them, under the lock that a search's output takes.
    const bool was_open = log.file.is_open();
    {
        std::lock_guard<std::mutex> lock(log.log_lock);
        log.file.swap(next);
    }
    next.close();
    if (!was_open) {
        std::cin.rdbuf(&log.input);
        std::cout.rdbuf(&log.output);
    }
    return {};
}

void DebugLog::close() {
    if (!file.is_open())
        return;
    // Both streams must leave the ties before the file closes.
    std::cout.rdbuf(output.wrapped_buffer());
    std::cin.rdbuf(input.wrapped_buffer());
    file.close();
}
