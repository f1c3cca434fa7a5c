#include "search/thread.h"

#include <cstring>

#include "search/iterative_deepening.h"

Thread::Thread(SharedSearchState& state, std::size_t idx, bool bindToNode)
    : WorkerThread(idx, bindToNode), shared(state) {
    clear_statistics();
}

Thread::Thread(SharedSearchState& state) : shared(state) { clear_statistics(); }

void Thread::think() { iterative_deepening(*this); }

void Thread::clear_statistics() {
    std::memset(&counter_moves, 0, sizeof counter_moves);
    std::memset(&from_to_history, 0, sizeof from_to_history);
    std::memset(&ply_history, 0, sizeof ply_history);
    std::memset(&capture_history, 0, sizeof capture_history);
    std::memset(follow_up_history.get(), 0, sizeof *follow_up_history);
    // The sentinel tables answer "bad continuation" so that moves after a
    // null move or before the root are not favoured.
    for (auto& byCheck : follow_up_history->table)
        for (auto& byCapture : byCheck)
            for (auto& entry : byCapture[NoPiece][SqA1].entry)
                for (auto& e : entry)
                    e.set(-1);
}
