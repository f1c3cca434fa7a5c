// xorshift64*: a small, fast generator with a full period for any non-zero
// seed. The Zobrist keys use it with a fixed seed, so they are identical in
// every run and build; the strength handicap seeds it from the clock.
#pragma once

#include <cstdint>

class XorShift64Star {
public:
    explicit XorShift64Star(uint64_t seed) : s(seed) {}

    uint64_t next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545F4914F6CDD1DULL;
    }

private:
    uint64_t s;
};
