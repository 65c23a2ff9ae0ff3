#include "core/SCLevelMath.h"

#include <climits>
#include <cmath>

namespace {

// The low 32 bits of a 64-bit value, as a signed 32-bit value (two's complement wrap).
int32_t wrap32(int64_t v) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// value * 2^left wrapped to 32 bits; 0 once every bit has left the word.
int32_t shiftLeftWrapped(int32_t value, int64_t left) noexcept {
    if (left >= 32) return 0;
    return wrap32(static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(value)) << left));
}

// Shifts of a |value| below 2^32 by 62 or more all give the same quotient; clamping keeps the
// 64-bit shifts defined.
int64_t clampShift(int32_t shift) noexcept { return shift > 62 ? 62 : shift; }

}  // namespace

double magnificationToFractionalLevel(double mag) noexcept { return -(std::log(mag) / std::log(2.0)); }

int32_t magnificationToLevel(double mag) noexcept {
    double level = std::floor(0.5 - std::log(mag) / std::log(2.0));
    if (std::isnan(level)) return INT32_MAX;
    if (level >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (level <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(level);
}

double levelToMagnification(int32_t level) noexcept {
    // ldexp takes an int exponent: -INT32_MIN does not fit, but anything beyond +-2100 already
    // gives infinity or 0.
    int64_t exponent = -static_cast<int64_t>(level);
    if (exponent > 4096) exponent = 4096;
    if (exponent < -4096) exponent = -4096;
    return std::ldexp(1.0, static_cast<int>(exponent));
}

int32_t ceilShiftRight(int32_t value, int32_t shift) noexcept {
    if (shift <= 0) return shiftLeftWrapped(value, -static_cast<int64_t>(shift));
    int64_t s = clampShift(shift);
    int64_t v = value;
    if (v == 0) return 0;
    if (v > 0) return static_cast<int32_t>(((v - 1) >> s) + 1);
    return static_cast<int32_t>(-((((-v) - 1) >> s) + 1));
}

int32_t floorShiftRight(int32_t value, int32_t shift) noexcept {
    if (shift <= 0) return shiftLeftWrapped(value, -static_cast<int64_t>(shift));
    int64_t s = clampShift(shift);
    int64_t v = value;
    if (v >= 0) return static_cast<int32_t>(v >> s);
    return static_cast<int32_t>(-((-(v - (int64_t{1} << s) + 1)) >> s));
}

bool shiftLeftOverflows(int32_t value, int32_t shift) noexcept {
    if (shift >= 0) return false;
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    int64_t bits = 31 + static_cast<int64_t>(shift);
    // 2^bits for bits < 0 lies strictly between 0 and 1: only 0 stays below it.
    if (bits < 0) return magnitude != 0;
    return magnitude >= (int64_t{1} << bits);
}

uint8_t* swapByteOrder32(uint8_t* p) noexcept {
    uint8_t b0 = p[0];
    uint8_t b1 = p[1];
    p[0] = p[3];
    p[1] = p[2];
    p[2] = b1;
    p[3] = b0;
    return p;
}
