/*
 * Maps the two markers to lock and unlock of one process-wide mutex, so a thread must follow each
 * Begin with an End.
 */
#include "platform/sync_out.h"

#include <mutex>
#include <ostream>

namespace {

std::mutex& console_mutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::ostream& operator<<(std::ostream& os, SyncOut marker) {
    if (marker == SyncOut::Begin)
        console_mutex().lock();
    else {
        os << std::endl;
        console_mutex().unlock();
    }
    return os;
}
