// Move-path counting, the standard proof of the move generator.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/types.h"

class Position;

// Takes the count of each legal root move as soon as it is known.
using PerftRootCount = std::function<void(Move move, uint64_t count)>;

// Counts the leaf nodes depth plies below pos (depth > 0), handing each legal
// root move's count to onRootMove, in generation order. Once `stop` is set
// the count ends within a few thousand nodes: the move it was in gets no
// count and there is no total.
std::optional<uint64_t> perft(Position& pos, int depth, const PerftRootCount& onRootMove,
                              const std::atomic<bool>& stop);

// The same count without a report or a stop.
uint64_t perft_count(Position& pos, int depth);
