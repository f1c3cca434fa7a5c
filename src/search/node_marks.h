// Marks of the nodes near the root that some thread is searching right now,
// shared by all threads. A thread that meets a node another thread is
// searching reduces it more, so the threads spread over different subtrees.
#pragma once

#include <atomic>

#include "core/types.h"

class Thread;

// Only the first plies are marked: deeper nodes are too many and too short.
constexpr int MarkedPlies = 8;

class NodeMark {
public:
    // Takes the slot of key when it is free; otherwise tells whether another
    // thread holds it for the same key.
    NodeMark(const Thread* thread, Key key, int ply);
    NodeMark(const NodeMark&) = delete;
    NodeMark& operator=(const NodeMark&) = delete;
    ~NodeMark();

    bool marked_by_other() const { return markedByOther; }

private:
    struct Slot {
        std::atomic<const Thread*> thread;
        std::atomic<Key> key;
    };
    static constexpr int SlotCount = 1024;
    static Slot slots[SlotCount];

    Slot* owned = nullptr;
    bool markedByOther = false;
};
