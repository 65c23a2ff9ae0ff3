/*
 * Rectangles are worked out in 64 bits and narrowed only once every coordinate is known to fit.
 * Origin and extent are scaled separately, and the far corner is rebuilt from the two. Results are
 * written after the last check, so a failed call leaves the output alone and the output may be the
 * input object itself.
 */
#include "sid/mg3/MG3LevelScaling.h"

#include <cstdint>

#include "core/SCLevelMath.h"
#include "sid/mg3/MG3Status.h"

namespace {

bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// v x 2^k for k >= 0, false when the product leaves 64-bit headroom for a 32-bit check.
bool shiftLeft64(int64_t v, int k, int64_t& out)
{
    if (v == 0) {
        out = 0;
        return true;
    }
    // A 32-bit value times 2^31 still fits in 64 bits, and a nonzero value times 2^32 is out of
    // 32-bit range anyway. Zero is handled first because it survives every shift.
    if (k >= 32)
        return false;
    out = v * (int64_t{1} << k);
    return true;
}

// ceilShiftRight over 64-bit values: rounded away from zero for shift > 0, times 2^-shift else.
bool ceilShift64(int64_t v, int shift, int64_t& out)
{
    if (shift <= 0)
        return shiftLeft64(v, -shift, out);
    // The cap avoids an undefined shift by 64 or more. At shift 1, 5 gives (4 >> 1) + 1 = 3 and -5
    // gives -3.
    int s = shift > 62 ? 62 : shift;
    if (v == 0)
        out = 0;
    else if (v > 0)
        out = ((v - 1) >> s) + 1;
    else
        out = -((((-v) - 1) >> s) + 1);
    return true;
}

}  // namespace

SCStatus scaleSizePair(const int32_t size[2], int8_t shift, int32_t out[2]) noexcept
{
    if (shiftLeftOverflows(size[0], shift) || shiftLeftOverflows(size[1], shift))
        return MG3_STATUS_INTEGER_OVERFLOW;
    out[0] = ceilShiftRight(size[0], shift);
    out[1] = ceilShiftRight(size[1], shift);
    return SC_STATUS_SUCCESS;
}

SCStatus scaleRectByLevel(const SCIRect& rect, int8_t shift, SCIRect& out) noexcept
{
    if (shift == 0) {
        out = rect;
        return SC_STATUS_SUCCESS;
    }
    int64_t x0, y0, w, h;
    if (shift < 0) {
        if (!shiftLeft64(rect.x0, -shift, x0) || !shiftLeft64(rect.y0, -shift, y0))
            return MG3_STATUS_INTEGER_OVERFLOW;
    } else {
        int s = shift > 62 ? 62 : shift;
        x0 = int64_t(rect.x0) >> s;
        y0 = int64_t(rect.y0) >> s;
    }
    if (!ceilShift64(rect.getNumCols(), shift, w) || !ceilShift64(rect.getNumRows(), shift, h))
        return MG3_STATUS_INTEGER_OVERFLOW;
    // The extent decides the far edge, not x1 >> 1: columns 5..8 at shift 1 get x0 = 2 and width
    // 2, so x1 = 3.
    int64_t x1 = x0 + w - 1, y1 = y0 + h - 1;
    if (!fitsInt32(x0) || !fitsInt32(y0) || !fitsInt32(x1) || !fitsInt32(y1))
        return MG3_STATUS_INTEGER_OVERFLOW;
    out.x0 = int32_t(x0);
    out.y0 = int32_t(y0);
    out.x1 = int32_t(x1);
    out.y1 = int32_t(y1);
    return SC_STATUS_SUCCESS;
}

SCStatus scaleRectWithin(const SCIRect& rect, int8_t shift, const SCIRect& outer, SCIRect& out) noexcept
{
    // Edges are inclusive, so a rect equal to outer passes.
    if (rect.x0 < outer.x0 || rect.y0 < outer.y0 || rect.x1 > outer.x1 || rect.y1 > outer.y1)
        return SC_STATUS_FAILURE;
    return scaleRectByLevel(rect, shift, out);
}
