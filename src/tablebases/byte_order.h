// Explicit little- and big-endian reads from file bytes, correct on any host
// and free of alignment assumptions.
#pragma once

#include <cstdint>

namespace Syzygy {

inline uint16_t read_le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

inline uint32_t read_le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint32_t read_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline uint64_t read_be64(const uint8_t* p) { return (uint64_t(read_be32(p)) << 32) | read_be32(p + 4); }

// Big-endian read of four bytes where bytes at or beyond `end` count as zero.
inline uint32_t read_be32_clamped(const uint8_t* p, const uint8_t* end) {
    if (end - p >= 4)
        return read_be32(p);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | (p + i < end ? p[i] : 0);
    return v;
}

} // namespace Syzygy
