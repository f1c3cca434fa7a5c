// Marks of the nodes near the root that some thread is searching right now,
// shared by all threads of a search. A thread that meets a node another
// thread is searching reduces it more, so the threads spread over different
// subtrees.
#pragma once

#include <atomic>

#include "core/types.h"

class Thread;

// Only the first plies are marked: deeper nodes are too many and too short.
constexpr int MarkedPlies = 8;

// The slots, indexed by the low bits of a node's key.
class NodeMarks {
    friend class NodeMark;

    struct Slot {
        std::atomic<const Thread*> thread{nullptr};
        std::atomic<Key> key{0};
    };
    static constexpr int SlotCount = 1024;
    Slot slots[SlotCount];
};

class NodeMark {
public:
    // Takes the slot of key when it is free; otherwise tells whether another
    // thread holds it for the same key.
    NodeMark(NodeMarks& marks, const Thread* thread, Key key, int ply);
    NodeMark(const NodeMark&) = delete;
    NodeMark& operator=(const NodeMark&) = delete;
    ~NodeMark();

    bool marked_by_other() const { return markedByOther; }

private:
    NodeMarks::Slot* owned = nullptr;
    bool markedByOther = false;
};
