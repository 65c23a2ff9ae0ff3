#pragma once
// Dequantisation of MG2 coefficients, with the fixed dither pattern that the first band of an
// image stored with dither gets subtracted.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/SCIRect.h"

// 128 rows of 128 values in [-0.25, 0.25], row-major, mean close to 0: a fixed pseudo-random
// pattern built into the library. Row r, column c is mg2DitherTable[r * 128 + c].
extern const std::array<float, 128 * 128> mg2DitherTable;

// Turns the quantised integers of one rectangle of a subband into float coefficients.
class MG2Dequantizer {
public:
    // rect: the rectangle being dequantised (inclusive, subband coordinates; its samples are
    // row-major). ditherOffsets: the subband's column and row offsets into the dither table, or
    // null for no dither.
    MG2Dequantizer(const SCIRect& rect, const uint8_t* ditherOffsets) noexcept;

    // q = 0 -> 0; q > 0 -> half + step (q - 0.44); q < 0 -> step (q + 0.44) - half, with half =
    // step / 2; then with dither, value - step x table[(y + row offset) mod 128][(x + column
    // offset) mod 128] for the sample at subband column x, row y. A step of 0 gives zeros
    // without dither. `output` may be `input` (the float is written over the integer).
    void dequantize(float* output, const int32_t* input, float step) const noexcept;

private:
    SCIRect m_rect;
    const uint8_t* m_dither;
    size_t m_numSamples;
};
