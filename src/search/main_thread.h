// How the main thread ends a search: which thread's result to report, and
// the ponder move to go with it.
#pragma once

#include "search/root_move.h"

class Position;
class Thread;

// The thread whose first root move has the most votes (weighted by score and
// depth); mate scores win outright, the shortest mate first.
Thread* pick_best_thread();

// Adds the reply to rm's first move from the hash table when the PV ends
// there. True when the PV has a second move afterwards.
bool ponder_from_hash(RootMove& rm, Position& pos);
