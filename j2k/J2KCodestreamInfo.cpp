/*
 * Derives component areas from the reference-grid image area, dividing by the subsampling and then
 * by the level's power of two, with helpers that round up.
 */
#include "j2k/J2KCodestreamInfo.h"

#include <algorithm>

uint64_t j2kCeilShift(uint64_t value, uint32_t shift) {
    if (shift >= 64) return value == 0 ? 0 : 1;
    return (value + ((uint64_t(1) << shift) - 1)) >> shift;
}

// Adding the remainder test to the quotient avoids the overflow that a + b - 1 could cause.
uint64_t j2kCeilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

J2KArea J2KCodestreamInfo::getComponentArea(uint32_t c, uint32_t level) const {
    const J2KComponentInfo& comp = components[c];
    // Component grid at full resolution, then ceil(x / 2^level) (ISO/IEC 15444-1 B-14, B-15).
    uint64_t cx0 = j2kCeilDiv(x0, comp.dx), cx1 = j2kCeilDiv(x1, comp.dx);
    uint64_t cy0 = j2kCeilDiv(y0, comp.dy), cy1 = j2kCeilDiv(y1, comp.dy);
    J2KArea area;
    // Both edges are rounded before subtracting: edges 1 and 6 at level 1 become 1 and 3, width 2,
    // while halving the width 5 would give 3.
    uint64_t ax0 = j2kCeilShift(cx0, level), ax1 = j2kCeilShift(cx1, level);
    uint64_t ay0 = j2kCeilShift(cy0, level), ay1 = j2kCeilShift(cy1, level);
    area.x0 = uint32_t(ax0);
    area.y0 = uint32_t(ay0);
    area.width = uint32_t(ax1 - ax0);
    area.height = uint32_t(ay1 - ay0);
    return area;
}

uint64_t J2KCodestreamInfo::getLargestComponentArea() const {
    uint64_t w = 0, h = 0;
    for (const J2KComponentInfo& comp : components) {
        // The two maxima may come from different components.
        w = std::max<uint64_t>(w, comp.area.width);
        h = std::max<uint64_t>(h, comp.area.height);
    }
    return w * h;
}
