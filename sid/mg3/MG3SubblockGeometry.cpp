/*
 * Works out which coefficients of a subblock are coded by carrying the image's crop window down to
 * the subblock's subband. The constructor derives a halving count and a low or high half per axis
 * from the subband number, maps the crop through subbandCoefficientRange, then clips the result to
 * the subblock.
 */
#include "sid/mg3/MG3SubblockGeometry.h"

#include <algorithm>

#include "core/SCLevelMath.h"
#include "sid/mg3/MG3ImageInfo.h"

void subbandCoefficientRange(int32_t shift, bool high, int32_t size, int32_t lo, int32_t hi,
                             int32_t& outLo, int32_t& outHi) noexcept
{
    if (shift <= 0) {
        outLo = lo;
        outHi = hi;
        return;
    }
    // Larger shifts would add nothing for 32-bit sizes.
    if (shift > 31)
        shift = 31;
    const int64_t h = high ? 1 : 0;
    outLo = int32_t(std::max<int64_t>((int64_t(lo) >> shift) - h, 0));
    if (hi == 0) {
        outHi = 0;
        return;
    }
    // The high half is shorter for odd sizes: 101 pixels at shift 1 give low coefficients 0 to 50
    // but high ones 0 to 49.
    const int64_t sizePrime = high ? int64_t(size) - (int64_t(1) << (shift - 1)) : int64_t(size);
    outHi = int32_t(std::min<int64_t>(((int64_t(hi) - 1) >> shift) + 1, (sizePrime - 1) >> shift));
}

SubblockGeometry::SubblockGeometry(const MG3ImageInfo& info, uint8_t subband_, uint32_t number)
    : numBands(info.getNumBands()), subband(subband_), subblock(number), extraWord(info.getExtraWord1())
{
    uint32_t w = 0, h = 0, row = 0, col = 0;
    if (!info.getSubblockSize(subband_, number, w, h))
        return;
    info.getSubblockRowCol(subband_, number, row, col);
    width = uint16_t(w);
    height = uint16_t(h);

    const int32_t offset = info.getLevelOffset();
    const int32_t levelWidth = ceilShiftRight(int32_t(info.getWidth()), offset);
    const int32_t levelHeight = ceilShiftRight(int32_t(info.getHeight()), offset);
    const int32_t sPrime = subband_ >= 1 ? subband_ - 1 : 0;
    // With 3 levels and offset 0, subbands 0 to 4 get shift 3, 5 to 8 shift 2, and 9 to 12 shift
    // 1.
    const int32_t shift = int32_t(info.getNumLevels()) - sPrime / 4 - offset;
    const bool xHigh = subband_ >= 1 && subband_ % 2 == 0;
    const bool yHigh = (sPrime & 2) != 0;
    const SCIRect& crop = info.getCropRect();

    int32_t xLo, xHi, yLo, yHi;
    subbandCoefficientRange(shift, xHigh, levelWidth, crop.x0, crop.x1, xLo, xHi);
    subbandCoefficientRange(shift, yHigh, levelHeight, crop.y0, crop.y1, yLo, yHi);

    const int64_t S = info.getSubblockSize();
    const int64_t left = int64_t(col) * S, top = int64_t(row) * S;
    // Subband positions become subblock positions: for S = 64, column 1, range 70 to 200 and width
    // 64, the window is 6 to 63. Without overlap the empty defaults stay.
    const int64_t wx0 = std::max<int64_t>(xLo - left, 0), wx1 = std::min<int64_t>(xHi - left, int64_t(w) - 1);
    const int64_t wy0 = std::max<int64_t>(yLo - top, 0), wy1 = std::min<int64_t>(yHi - top, int64_t(h) - 1);
    if (wx1 >= wx0) {
        x0 = int32_t(wx0);
        x1 = int32_t(wx1);
    }
    if (wy1 >= wy0) {
        y0 = int32_t(wy0);
        y1 = int32_t(wy1);
    }
}
