#include "tablebases/compressed_subtable.h"

#include "tablebases/byte_order.h"

namespace Syzygy {

namespace {

enum VisitState : uint8_t { Unvisited, Expanding, Done };

// Expansion lengths in post-order without recursion: a corrupt tree may be
// deep or cyclic, and both must end in a clean failure.
bool compute_expansions(CompressedSubtable& d) {
    const uint32_t n = d.symbol_count;
    std::vector<uint8_t> state(n, Unvisited);
    std::vector<uint32_t> stack;
    d.expansion.assign(n, 0);

    for (uint32_t root = 0; root < n; ++root) {
        if (state[root] == Done)
            continue;
        stack.push_back(root);
        while (!stack.empty()) {
            uint32_t s = stack.back();
            if (state[s] == Done) {
                stack.pop_back();
                continue;
            }
            if (d.symbol_right(s) == LeafRight) {
                d.expansion[s] = 0;
                state[s] = Done;
                stack.pop_back();
                continue;
            }
            uint32_t l = uint32_t(d.symbol_left(s)), r = uint32_t(d.symbol_right(s));
            if (l >= n || r >= n)
                return false;
            if (state[s] == Unvisited) {
                state[s] = Expanding;
                for (uint32_t child : {l, r}) {
                    if (state[child] == Expanding)
                        return false;
                    if (state[child] == Unvisited)
                        stack.push_back(child);
                }
                continue;
            }
            d.expansion[s] = uint8_t(d.expansion[l] + d.expansion[r] + 1);
            state[s] = Done;
            stack.pop_back();
        }
    }
    return true;
}

// Four big-endian bytes at `offset` of a block, with bytes past the end of
// the file read as zero.
uint32_t block_word(const uint8_t* start, uint64_t available, uint64_t offset) {
    if (offset + 4 <= available)
        return read_be32(start + offset);
    uint32_t v = 0;
    for (uint64_t i = 0; i < 4; ++i)
        v = (v << 8) | (offset + i < available ? start[offset + i] : 0);
    return v;
}

} // namespace

bool prepare_decoding(CompressedSubtable& d) {
    // Codes longer than 32 bits would outrun the 64-bit reader's refill.
    if (d.shortest < 1 || d.longest < d.shortest || d.longest > 32)
        return false;
    const int count = d.longest - d.shortest + 1;
    if (int(d.lowest.size()) != count)
        return false;

    d.bounds.assign(count, 0);
    for (int i = count - 2; i >= 0; --i)
        d.bounds[i] = (d.bounds[i + 1] + d.lowest[i] - d.lowest[i + 1]) / 2;
    for (int i = 0; i < count; ++i)
        d.bounds[i] <<= (64 - i - d.shortest) & 63;

    return compute_expansions(d);
}

int decode_value(const CompressedSubtable& d, uint64_t index) {
    if (d.single_valued())
        return d.single_value;

    const uint64_t k = index / d.span;
    if (k >= d.sparse_index_length)
        return CorruptValue;
    const uint8_t* entry = d.sparse_index + 6 * k;
    uint64_t block = read_le32(entry);
    int64_t offset = int64_t(read_le16(entry + 4)) + int64_t(index % d.span) - int64_t(d.span / 2);

    if (block >= d.block_length_count)
        return CorruptValue;
    auto block_length = [&](uint64_t b) { return int64_t(read_le16(d.block_lengths + 2 * b)); };
    while (offset < 0) {
        if (block == 0)
            return CorruptValue;
        --block;
        offset += block_length(block) + 1;
    }
    while (offset > block_length(block)) {
        offset -= block_length(block) + 1;
        if (++block >= d.block_length_count)
            return CorruptValue;
    }
    if (block >= d.block_count)
        return CorruptValue;

    const uint8_t* start = d.data + block * d.block_size;
    const uint64_t available = uint64_t(d.file_end - start);
    uint64_t buf = (uint64_t(block_word(start, available, 0)) << 32) | block_word(start, available, 4);
    uint64_t next = 8;
    int bits = 64;

    uint32_t sym;
    while (true) {
        int len = 0;
        while (buf < d.bounds[len])
            ++len;
        sym = uint16_t(((buf - d.bounds[len]) >> ((64 - len - d.shortest) & 63)) + d.lowest[len]);
        if (sym >= d.symbol_count)
            return CorruptValue;
        if (offset < int64_t(d.expansion[sym]) + 1)
            break;
        offset -= int64_t(d.expansion[sym]) + 1;
        const int used = len + d.shortest;
        buf <<= used;
        bits -= used;
        if (bits <= 32) {
            bits += 32;
            buf |= uint64_t(block_word(start, available, next)) << (64 - bits);
            next += 4;
        }
    }

    while (d.expansion[sym] != 0) {
        const uint32_t left = uint32_t(d.symbol_left(sym));
        if (offset < int64_t(d.expansion[left]) + 1)
            sym = left;
        else {
            offset -= int64_t(d.expansion[left]) + 1;
            sym = uint32_t(d.symbol_right(sym));
        }
    }
    return d.symbol_left(sym);
}

} // namespace Syzygy
