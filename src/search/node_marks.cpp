#include "search/node_marks.h"

// The slots are read and written without any ordering: a stale mark only
// changes one reduction by one ply.
NodeMark::NodeMark(NodeMarks& marks, const Thread* thread, Key key, int ply) {
    if (ply >= MarkedPlies)
        return;
    NodeMarks::Slot& slot = marks.slots[key & (NodeMarks::SlotCount - 1)];
    const Thread* holder = slot.thread.load(std::memory_order_relaxed);
    if (!holder) {
        slot.thread.store(thread, std::memory_order_relaxed);
        slot.key.store(key, std::memory_order_relaxed);
        owned = &slot;
    } else
        markedByOther = holder != thread && slot.key.load(std::memory_order_relaxed) == key;
}

NodeMark::~NodeMark() {
    if (owned)
        owned->thread.store(nullptr, std::memory_order_relaxed);
}
