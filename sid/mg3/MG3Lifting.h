#pragma once
// The integer 5/3 synthesis of MG3 images, one dimension at a time, with rounding to the nearest
// integer and halves to the even neighbour. For a sequence with low-pass samples l[k] at even
// positions and high-pass samples h[k] at odd positions:
//   x[2k]     = l[k] - round4(h[k - 1] + h[k])
//   x[2k + 1] = h[k] + round2(x[2k] + x[2k + 2])
// with whole-sample symmetric extension at both ends (position -1 reads 1, position N reads
// N - 2). A sequence of one sample is its low-pass sample.
//
// Sums wrap in 32 bits: coefficients of a hostile file cannot make the arithmetic undefined.

#include <cstdint>

// s / 4 to the nearest integer, halves to even: round4(2) = 0, round4(6) = 2, round4(-6) = -2.
inline int32_t round4(int32_t s) noexcept { return (s >> 2) + (((s | (s >> 2)) & (s >> 1)) & 1); }
// s / 2 likewise: round2(1) = 0, round2(3) = 2, round2(-3) = -2.
inline int32_t round2(int32_t s) noexcept { return (s >> 1) + ((s & (s >> 1)) & 1); }

inline int32_t wrapAdd(int32_t a, int32_t b) noexcept { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrapSub(int32_t a, int32_t b) noexcept { return int32_t(uint32_t(a) - uint32_t(b)); }

// Vertical lifting over whole rows, count values each.
// even[i] = low[i] - round4(highPrev[i] + high[i])
void liftEvenRow(int32_t* even, const int32_t* low, const int32_t* highPrev, const int32_t* high,
                 int32_t count) noexcept;
// odd[i] = high[i] + round2(even[i] + evenNext[i])
void liftOddRow(int32_t* odd, const int32_t* high, const int32_t* even, const int32_t* evenNext,
                int32_t count) noexcept;

// sum[i] = a[i] + b[i] (wrapping), count values.
void addRows(int32_t* sum, const int32_t* a, const int32_t* b, int32_t count) noexcept;
// liftOddRow over a high-pass row of zeros: odd[i] = round2(even[i] + evenNext[i]).
void liftOddRowOverZero(int32_t* odd, const int32_t* even, const int32_t* evenNext, int32_t count) noexcept;

// Horizontal synthesis of one row of a level of width `width` into out[0 .. b - a], the output
// columns a..b. low holds the low-pass columns lowFirst.. of the row (at least
// a / 2 .. min((b + 1) / 2, ceil(width / 2) - 1)) and high the high-pass columns highFirst.. (at
// least max(a / 2 - 1, 0) .. min((b + 1) / 2, width / 2 - 1)); even is scratch for
// (b + 1) / 2 - a / 2 + 2 values.
void synthesizeRow(int32_t* out, int32_t a, int32_t b, int32_t width, const int32_t* low,
                   int32_t lowFirst, const int32_t* high, int32_t highFirst, int32_t* even) noexcept;
