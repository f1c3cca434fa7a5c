// Locked console output: lines written between SyncOut::Begin and
// SyncOut::End never interleave with lines from other threads.
//
//     std::cout << SyncOut::Begin << "readyok" << SyncOut::End;
//
// End writes the line break, flushes and releases the lock.
#pragma once

#include <iosfwd>

enum class SyncOut { Begin, End };

std::ostream& operator<<(std::ostream& os, SyncOut marker);
