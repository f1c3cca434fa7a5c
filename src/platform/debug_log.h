// Copy of all console traffic into a file, switched on by the "Debug Log File"
// option. Input lines appear prefixed ">> ", output lines "<< ".
#pragma once

#include <fstream>
#include <mutex>
#include <streambuf>
#include <string>

// Stream buffer without a buffer of its own: every character passes straight
// through to the wrapped buffer and is copied to the log buffer.
class Tie : public std::streambuf {
public:
    // last_logged is shared by both directions so that each log line carries
    // the prefix of its first character's direction. Both directions write
    // the same log, the input from the command loop and the output from any
    // thread (a search's lines): log_lock keeps them apart.
    Tie(std::streambuf* wrapped, std::streambuf* log, const char* prefix, int& last_logged, std::mutex& log_lock)
        : wrapped(wrapped), log(log), prefix(prefix), last_logged(last_logged), log_lock(log_lock) {}

    std::streambuf* wrapped_buffer() const { return wrapped; }

protected:
    int sync() override;
    int_type overflow(int_type c) override;
    // Peeking is passed through unlogged; only consumed characters are logged.
    int_type underflow() override { return wrapped->sgetc(); }
    int_type uflow() override;

private:
    int_type log_char(int_type c);

    std::streambuf* wrapped;
    std::streambuf* log;
    const char* prefix;
    int& last_logged;
    std::mutex& log_lock;
};

class DebugLog {
public:
    // A non-empty name opens that file for appending (two engines may share
    // one) and, once it is open, closes the log open before. Returns why the
    // file cannot take the log, or empty on success: a pipe, a device other
    // than a terminal, or a directory is refused without being opened, and
    // a refused name leaves the previous log as it was. An empty name closes
    // an open log and gives the console its own buffers back.
    static std::string start(const std::string& name);

private:
    DebugLog();
    ~DebugLog();
    static DebugLog& instance();
    void close();

    std::ofstream file;
    int last_logged = '\n';
    std::mutex log_lock;
    Tie input;
    Tie output;
};
