// Iterative deepening at the root of a search, run by every search thread.
#pragma once

class Thread;

// Searches the thread's root moves with growing depth and aspiration windows
// until the stop flag, the depth limit or (on the main thread) the time
// decision ends it. The main thread also reports the lines, applies a
// handicap and keeps what the next search's time decisions read.
void iterative_deepening(Thread& thread);
