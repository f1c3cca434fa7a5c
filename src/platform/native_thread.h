// Operating-system threads with a chosen stack size (the search recurses
// deeply and keeps a state record and a move array per ply on the stack).
#pragma once

#include <cstddef>
#include <cstdint>

class NativeThread {
public:
    using Entry = void (*)(void*);

    // Starts entry(argument) on a new thread with the given stack size.
    // Throws std::system_error when the system refuses the thread (as
    // std::thread does), so that the caller can carry on without it.
    NativeThread(Entry entry, void* argument, std::size_t stackBytes);
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    void join();

private:
    std::uintptr_t handle = 0; // the system's thread handle or id
    bool joined = false;
};
