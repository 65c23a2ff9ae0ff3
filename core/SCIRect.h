#pragma once
// An integer pixel rectangle with inclusive ends, as resamplers and decoders pass them.

#include <algorithm>
#include <cstdint>

// Columns x0..x1 and rows y0..y1, both ends included. Empty when x1 - x0 + 1 or y1 - y0 + 1
// is 0 or less; the canonical empty rectangle is (0, 1, -1, 0).
struct SCIRect {
    int32_t x0 = 0;
    int32_t y0 = 1;
    int32_t x1 = -1;
    int32_t y1 = 0;

    // Widths and heights as 64-bit values, so that no extreme rectangle overflows.
    int64_t getNumCols() const noexcept { return int64_t(x1) - x0 + 1; }
    int64_t getNumRows() const noexcept { return int64_t(y1) - y0 + 1; }
};

inline bool isRectEmpty(const SCIRect& r) noexcept { return r.getNumCols() <= 0 || r.getNumRows() <= 0; }

// In place: the larger of the starts and the smaller of the ends. True when the result is not
// empty.
inline bool intersectRect(SCIRect& r, const SCIRect& other) noexcept
{
    r.x0 = std::max(r.x0, other.x0);
    r.y0 = std::max(r.y0, other.y0);
    r.x1 = std::min(r.x1, other.x1);
    r.y1 = std::min(r.y1, other.y1);
    return !isRectEmpty(r);
}

// The same, with an empty result replaced by the canonical empty rectangle.
inline bool intersectOrEmpty(SCIRect& r, const SCIRect& other) noexcept
{
    if (intersectRect(r, other))
        return true;
    r = SCIRect();
    return false;
}

// A copy of a intersected with b; the canonical empty rectangle when they do not meet.
inline SCIRect intersectRects(const SCIRect& a, const SCIRect& b) noexcept
{
    SCIRect r = a;
    intersectOrEmpty(r, b);
    return r;
}
