/*
 * Checks shifts that accept negative counts, conversions between magnification and level, and an
 * in-place byte swap. The shifts are tested twice: a table pins down extreme values, wrapping and
 * oversized counts, and a sweep compares the rounding with floating-point division.
 */
#include "core/SCLevelMath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <cmath>
#include <limits>

namespace {

enum class Op { Ceil, Floor, Overflows };

// A negative shift moves left by its absolute value, so value 3 with shift -2 expects 12.
struct ShiftCase {
    Op op;
    int32_t value;
    int32_t shift;
    int32_t expected;  // for Overflows: 1 true, 0 false
};

const char* opName(Op op) {
    return op == Op::Ceil ? "ceilShiftRight" : op == Op::Floor ? "floorShiftRight" : "shiftLeftOverflows";
}

// Rows with INT32_MIN, INT32_MAX and shifts of 31, 32 and beyond must also run clean under the
// undefined-behaviour sanitizer.
const ShiftCase kShiftCases[] = {
    {Op::Ceil, 5, 1, 3},
    {Op::Ceil, -5, 1, -3},
    {Op::Ceil, 0, 3, 0},
    {Op::Ceil, 3, -2, 12},
    {Op::Ceil, 4, 2, 1},
    {Op::Ceil, 1, 31, 1},
    {Op::Ceil, INT32_MAX, 31, 1},
    {Op::Ceil, INT32_MAX, 32, 1},
    {Op::Ceil, INT32_MAX, INT32_MAX, 1},
    {Op::Ceil, INT32_MIN, 1, -(1 << 30)},
    {Op::Ceil, INT32_MIN, 31, -1},
    {Op::Ceil, INT32_MIN, 32, -1},
    {Op::Ceil, -1, -3, -8},
    {Op::Ceil, 1, -31, INT32_MIN},  // wraps to 32 bits
    {Op::Ceil, 1, -32, 0},
    {Op::Ceil, INT32_MIN, -1, 0},
    {Op::Ceil, 7, INT32_MIN, 0},
    {Op::Floor, 5, 1, 2},
    {Op::Floor, -5, 1, -3},
    {Op::Floor, -4, 2, -1},
    {Op::Floor, -1, 1, -1},
    {Op::Floor, 0, 5, 0},
    {Op::Floor, 3, -2, 12},
    {Op::Floor, -3, -2, -12},
    {Op::Floor, INT32_MAX, 31, 0},
    {Op::Floor, INT32_MAX, 32, 0},
    {Op::Floor, INT32_MIN, 1, -(1 << 30)},
    {Op::Floor, INT32_MIN, 31, -1},
    {Op::Floor, INT32_MIN, 32, -1},
    {Op::Floor, -1, INT32_MAX, -1},
    {Op::Floor, INT32_MIN, -1, 0},
    {Op::Floor, -1, -31, INT32_MIN},
    {Op::Overflows, 1 << 30, -1, 1},
    {Op::Overflows, (1 << 30) - 1, -1, 0},
    {Op::Overflows, -(1 << 30), -1, 1},
    {Op::Overflows, -((1 << 30) - 1), -1, 0},
    {Op::Overflows, INT32_MIN, -1, 1},
    {Op::Overflows, INT32_MIN, 0, 0},
    {Op::Overflows, INT32_MAX, 7, 0},
    {Op::Overflows, 1, -30, 0},
    {Op::Overflows, 2, -30, 1},
    {Op::Overflows, 1, -31, 1},
    {Op::Overflows, 0, -31, 0},
    {Op::Overflows, 1, -32, 1},
    {Op::Overflows, 0, -32, 0},
    {Op::Overflows, -1, INT32_MIN, 1},
};

// In the table ceilShiftRight rounds away from zero, not upwards: 5 by 1 gives 3 and -5 by 1 gives
// -3. floorShiftRight rounds down, so the two agree for negative values and differ for positive
// ones with a remainder.
TEST(SCLevelMath, ShiftHelpersMatchTheirTable) {
    for (const ShiftCase& c : kShiftCases) {
        SCOPED_TRACE(std::string(opName(c.op)) + "(" + std::to_string(c.value) + ", " + std::to_string(c.shift) + ")");
        switch (c.op) {
        case Op::Ceil: EXPECT_EQ(ceilShiftRight(c.value, c.shift), c.expected); break;
        case Op::Floor: EXPECT_EQ(floorShiftRight(c.value, c.shift), c.expected); break;
        // Overflow is judged symmetrically: doubling -(1 << 30) would give exactly INT32_MIN, yet
        // the table expects true. Zero never overflows, and neither does a shift of 0 or more.
        case Op::Overflows: EXPECT_EQ(shiftLeftOverflows(c.value, c.shift), c.expected != 0); break;
        }
    }
}

// Against exact rational division over a band of values around zero and every shift of 1..33.
TEST(SCLevelMath, ShiftsRoundLikeExactDivision) {
    for (int32_t shift = 1; shift <= 33; ++shift) {
        const double divisor = std::ldexp(1.0, shift);
        for (int64_t v = -300; v <= 300; ++v) {
            // The largest magnitude is 300 * 7919 = 2375700, well inside int32_t. The factor is
            // odd, so odd multiples leave a remainder at every shift.
            const int32_t value = static_cast<int32_t>(v * 7919);
            // Dividing by a power of two is exact in a double here, so the rounding below starts
            // from the true quotient.
            const double q = static_cast<double>(value) / divisor;
            // Mirrors the rounding away from zero: -7919 by 1 is -3959.5 and becomes -3960, while
            // 7919 becomes 3960.
            const double away = q < 0 ? -std::ceil(-q) : std::ceil(q);
            ASSERT_EQ(ceilShiftRight(value, shift), static_cast<int32_t>(away)) << value << " >> " << shift;
            ASSERT_EQ(floorShiftRight(value, shift), static_cast<int32_t>(std::floor(q))) << value << " >> " << shift;
        }
    }
}

TEST(SCLevelMath, MagnificationAndLevel) {
    struct Case {
        double mag;
        int32_t level;
    };
    // The level is the negative base-2 logarithm of the magnification, rounded: 0.71 gives about
    // 0.494 and so 0, 0.7 gives about 0.515 and so 1. Magnifications that are zero, negative or
    // NaN have no logarithm to round and give INT32_MAX.
    const Case cases[] = {
        {1.0, 0},
        {0.5, 1},
        {0.25, 2},
        {2.0, -1},
        {0.71, 0},  // just above 2^-0.5: rounds to the finer level
        {0.7, 1},
        {std::sqrt(0.5) + 1e-12, 0},
        {0.0, INT32_MAX},
        {-1.0, INT32_MAX},
        {std::numeric_limits<double>::quiet_NaN(), INT32_MAX},
        {std::numeric_limits<double>::infinity(), INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mag);
        EXPECT_EQ(magnificationToLevel(c.mag), c.level);
    }

    EXPECT_EQ(levelToMagnification(3), 0.125);
    EXPECT_EQ(levelToMagnification(-1), 2.0);
    // The extreme levels run out of the range of a double and must end at 0 and infinity.
    EXPECT_EQ(levelToMagnification(INT32_MAX), 0.0);
    EXPECT_EQ(levelToMagnification(INT32_MIN), std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(magnificationToFractionalLevel(0.125), 3.0);
    EXPECT_DOUBLE_EQ(magnificationToFractionalLevel(std::sqrt(2.0)), -0.5);
    // Powers of two are exact in a double, so the round trip must return the same level, without a
    // tolerance.
    for (int32_t level = -60; level <= 60; ++level) {
        ASSERT_EQ(magnificationToLevel(levelToMagnification(level)), level);
    }
}

TEST(SCLevelMath, SwapByteOrder32ReversesInPlace) {
    // The outer bytes are guards that must not change, and the four bytes between them start at an
    // address that need not be aligned.
    uint8_t bytes[6] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0xBB};
    EXPECT_EQ(swapByteOrder32(bytes + 1), bytes + 1);
    const uint8_t expected[6] = {0xAA, 0x04, 0x03, 0x02, 0x01, 0xBB};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 6));
}

}  // namespace
