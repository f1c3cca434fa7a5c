// Vector loops of the float model. Lengths are multiples of Lanes (every
// width of a ModelShape is); the fixed inner loops and restrict-qualified
// parameters let the compiler use full-width vector instructions.
#pragma once

namespace Training {

constexpr int Lanes = 8;

// acc += a + b
inline void add_rows(float* __restrict acc, const float* __restrict a, const float* __restrict b, int n) {
    for (int k = 0; k < n; ++k)
        acc[k] += a[k] + b[k];
}

// acc += (a + b) rounded to a multiple of 1 / scale
inline void add_rows_rounded(float* __restrict acc, const float* __restrict a, const float* __restrict b, int n,
                             float scale) {
    const float step = 1 / scale;
    for (int k = 0; k < n; ++k)
        acc[k] += __builtin_rintf((a[k] + b[k]) * scale) * step;
}

// y += x * a
inline void axpy(float* __restrict y, float x, const float* __restrict a, int n) {
    for (int k = 0; k < n; ++k)
        y[k] += x * a[k];
}

// y += a
inline void add(float* __restrict y, const float* __restrict a, int n) {
    for (int k = 0; k < n; ++k)
        y[k] += a[k];
}

// Asks for n floats to be brought into the cache ahead of their use.
inline void prefetch(const float* p, int n) {
    for (int k = 0; k < n; k += 16)
        __builtin_prefetch(p + k);
}

// Eight lanes of a vector register (the compiler's vector extension), so
// the sum below is vectorised without reassociating float additions.
using Vector = float __attribute__((vector_size(Lanes * sizeof(float))));

inline float dot(const float* a, const float* b, int n) {
    Vector sum = {};
    for (int k = 0; k < n; k += Lanes) {
        Vector x, y;
        __builtin_memcpy(&x, a + k, sizeof x);
        __builtin_memcpy(&y, b + k, sizeof y);
        sum += x * y;
    }
    float total = 0;
    for (int l = 0; l < Lanes; ++l)
        total += sum[l];
    return total;
}

} // namespace Training
