#pragma once
// Conversions from double to integer that are defined for every input. A plain cast of NaN or
// of a value outside the target's range is undefined behaviour in C++; scene edges, sizes at a
// magnification and similar values computed from file data go through these instead.

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates toward zero; NaN gives 0, values beyond the range give the nearer end
// (infinities included).
constexpr int32_t saturateToInt32(double v) noexcept {
    if (!(v == v)) return 0;
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

constexpr uint32_t saturateToUint32(double v) noexcept {
    if (!(v == v)) return 0;
    if (v <= 0.0) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

constexpr int64_t saturateToInt64(double v) noexcept {
    if (!(v == v)) return 0;
    // -2^63 is exact in double; 2^63 is the first double above the range.
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

// floor(v + 0.5), halves rounding up, then saturated as above. The rounding rule of scene
// edges.
inline int32_t roundHalfUpToInt32(double v) noexcept { return saturateToInt32(std::floor(v + 0.5)); }
