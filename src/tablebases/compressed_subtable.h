// One compressed value array of a tablebase file (one side to move and one
// leading-pawn file) and the decoding of a single value from it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/types.h"

namespace Syzygy {

enum SubtableFlag : uint8_t {
    StoredSideFlag = 1, // DTZ: side to move the values are stored for
    MappedFlag = 2,     // DTZ: values index a value map
    WinPliesFlag = 4,   // DTZ: wins counted in plies, not moves
    LossPliesFlag = 8,  // DTZ: losses counted in plies, not moves
    WideMapFlag = 16,   // DTZ: value maps hold 16-bit entries
    SingleValueFlag = 128,
};

constexpr int MaxTablePieces = 7;

struct CompressedSubtable {
    uint8_t flags = 0;
    uint8_t single_value = 0;

    // Piece codes in encoding order and the groups they form.
    Piece pieces[MaxTablePieces] = {};
    int order[2] = {15, 15};
    int group_len[MaxTablePieces + 1] = {};         // zero-terminated
    uint64_t group_factor[MaxTablePieces + 1] = {}; // the factor after the last group is the table size

    uint64_t block_size = 0;
    uint64_t span = 0;
    uint64_t sparse_index_length = 0;
    uint64_t block_count = 0;
    uint64_t block_length_count = 0;
    int longest = 0;
    int shortest = 0;
    std::vector<uint16_t> lowest; // lowest code per code length
    std::vector<uint64_t> bounds; // left-aligned lowest code per code length
    uint32_t symbol_count = 0;
    // 3 bytes per symbol, copied from the file: the tree was checked once
    // (every child in range, no cycle), and a file that changes on disk later
    // cannot change it under a probe.
    std::vector<uint8_t> symbols;
    std::vector<uint8_t> expansion; // a symbol stands for expansion + 1 values
    const uint8_t* sparse_index = nullptr;
    const uint8_t* block_lengths = nullptr;
    const uint8_t* data = nullptr;
    const uint8_t* file_end = nullptr;

    // DTZ value maps: position of the first value of each of the four lists.
    const uint8_t* value_map[4] = {};

    bool single_valued() const { return flags & SingleValueFlag; }
    int symbol_left(uint32_t s) const { return symbols[3 * s] | ((symbols[3 * s + 1] & 15) << 8); }
    int symbol_right(uint32_t s) const { return (symbols[3 * s + 1] >> 4) | (symbols[3 * s + 2] << 4); }
};

constexpr int LeafRight = 4095;
constexpr int CorruptValue = -1;

// Computes bounds and symbol expansion lengths after the header fields are
// read. Returns false when the code lengths or the symbol tree are malformed.
bool prepare_decoding(CompressedSubtable& d);

// The value stored at `index`, or CorruptValue when the data would lead
// outside the file.
int decode_value(const CompressedSubtable& d, uint64_t index);

} // namespace Syzygy
