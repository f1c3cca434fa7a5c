#include <emscripten.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "platform/console.h"

// The controller (a web page's script, or web/quillon-cli.mjs under Node.js)
// hands the engine its input a line at a time through quillon_send, which
// Module.postCommand (console_wasm.js) calls. Standard output reaches
// Module.print a line at a time already.

namespace {

// Lines sent and not yet read, each ended by a line break.
struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::string text;
    bool ended = false;
};

Inbox& inbox() {
    static Inbox box;
    return box;
}

// Standard input's buffer: the inbox's first line. With threads the
// controller sends from another thread, and a read waits for it here;
// without them the command loop has waited already (wait_for_input), and
// the lines left in the inbox are what tells it whether another waits.
class InboxInput : public std::streambuf {
protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        Inbox& box = inbox();
        std::unique_lock<std::mutex> lock(box.mutex);
#if !defined(QUILLON_SINGLE_THREADED)
        box.arrived.wait(lock, [&] { return !box.text.empty() || box.ended; });
#endif
        if (box.text.empty())
            return traits_type::eof();
        const std::size_t lineEnd = box.text.find('\n');
        taken.assign(box.text, 0, lineEnd == std::string::npos ? lineEnd : lineEnd + 1);
        box.text.erase(0, taken.size());
        setg(taken.data(), taken.data(), taken.data() + taken.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string taken;
};

} // namespace

// A line of input, without its line break; null ends the input.
extern "C" EMSCRIPTEN_KEEPALIVE void quillon_send(const char* line) {
    Inbox& box = inbox();
    {
        std::lock_guard<std::mutex> lock(box.mutex);
        if (line) {
            box.text += line;
            box.text += '\n';
        } else
            box.ended = true;
    }
    box.arrived.notify_one();
}

void Platform::set_up_console() {
    static InboxInput input;
    std::cin.rdbuf(&input);
}

#if defined(QUILLON_SINGLE_THREADED)

// JavaScript, not C++: clang-format would break its arrows.
// clang-format off

// Pauses the program (Asyncify) until Module.postCommand has sent a line.
EM_ASYNC_JS(void, quillon_sleep_until_sent, (), {
    await new Promise(resolve => { Module['quillonWake'] = resolve; });
});

// Pauses the program for one turn of the event loop, in which the page's
// messages (or Node.js's standard input) are delivered. A message to itself
// is quicker than a timer, which browsers hold back by some milliseconds.
EM_ASYNC_JS(void, quillon_let_events_in, (), {
    await new Promise(resolve => {
        if (typeof setImmediate == 'function')
            return setImmediate(resolve);
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
    });
});

// clang-format on

namespace {

// How often a search lets events in, in milliseconds: often enough that a
// stop takes effect at once, seldom enough to cost no speed.
constexpr double EventTurnInterval = 20;

bool line_waiting() {
    Inbox& box = inbox();
    std::lock_guard<std::mutex> lock(box.mutex);
    return box.ended || box.text.find('\n') != std::string::npos;
}

} // namespace

void Platform::wait_for_input() {
    while (!line_waiting())
        quillon_sleep_until_sent();
}

bool Platform::input_waiting() {
    static double lastTurn = emscripten_get_now();
    if (emscripten_get_now() - lastTurn >= EventTurnInterval) {
        quillon_let_events_in();
        lastTurn = emscripten_get_now();
    }
    return line_waiting();
}

#endif
