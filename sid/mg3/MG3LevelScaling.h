#pragma once
// Sizes and rectangles of an MG3 image moved between resolution levels. A positive shift halves
// per level (rounding sizes up, origins down); a negative one doubles per level (an enlargement).

#include <cstdint>

#include "core/SCIRect.h"
#include "core/SCUtilException.h"

// out[i] = ceilShiftRight(size[i], shift). 2020 (out untouched) when shift < 0 and a value
// shifted left would leave the signed 32-bit range.
[[nodiscard]] SCStatus scaleSizePair(const int32_t size[2], int8_t shift, int32_t out[2]) noexcept;

// Shift 0 copies. Otherwise x0 and y0 are shifted (left by -shift, or right arithmetically, that
// is rounded down) and x1 = x0 + ceilShiftRight(width, shift) - 1, likewise y1. 2020 (out
// untouched) when a coordinate of the result leaves the signed 32-bit range, else 0.
[[nodiscard]] SCStatus scaleRectByLevel(const SCIRect& rect, int8_t shift, SCIRect& out) noexcept;

// 1 when rect does not lie inside outer (out untouched); otherwise scaleRectByLevel.
[[nodiscard]] SCStatus scaleRectWithin(const SCIRect& rect, int8_t shift, const SCIRect& outer,
                                       SCIRect& out) noexcept;
