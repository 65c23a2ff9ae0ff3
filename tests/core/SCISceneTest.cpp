/*
 * Checks how a scene turns its floating-point position and size into integer edges and counts, and
 * when two scenes differ. The saturating conversions are also tested directly, because a plain
 * cast of NaN or of an out-of-range double is undefined behaviour.
 */
#include "core/SCIScene.h"
#include "core/SCNumeric.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(SCIScene, IntegerEdgesRoundHalvesUpAndCountFromRoundedEdges) {
    struct Case {
        double x, width;
        int32_t upperLeft, count, lowerRight;
    };
    // The count is the difference of the rounded edges, not the rounded width. In the first row
    // 2.4 becomes 2 and the end 5.6 becomes 6, so the count is 4 and the last index 6 - 1 = 5. A
    // width of 0 puts the lower right one before the upper left.
    const Case cases[] = {
        {2.4, 3.2, 2, 4, 5},
        {0.5, 1.0, 1, 1, 1},
        {-0.5, 1.0, 0, 1, 0},
        {-0.51, 1.0, -1, 1, -1},
        {0.0, 10.49, 0, 10, 9},
        {0.0, 10.5, 0, 11, 10},
        {3.0, 0.0, 3, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " width " << c.width);
        // The same value as columns and as rows: both axes follow one rule.
        const SCIScene s(c.x, c.x, c.width, c.width, 1.0);
        EXPECT_EQ(s.getUpperLeftColInt(), c.upperLeft);
        EXPECT_EQ(s.getNumColsInt(), c.count);
        EXPECT_EQ(s.getLowerRightColInt(), c.lowerRight);
        EXPECT_EQ(s.getUpperLeftRowInt(), c.upperLeft);
        EXPECT_EQ(s.getNumRowsInt(), c.count);
        EXPECT_EQ(s.getLowerRightRowInt(), c.lowerRight);
        EXPECT_DOUBLE_EQ(s.getEndCol(), c.x + c.width);
    }
}

TEST(SCIScene, IntegerEdgesAreDefinedForNaNAndValuesBeyondInt32) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const SCIScene notANumber(nan, nan, nan, nan, 1.0);
    EXPECT_EQ(notANumber.getUpperLeftColInt(), 0);
    EXPECT_EQ(notANumber.getNumRowsInt(), 0);
    EXPECT_EQ(notANumber.getLowerRightColInt(), 0);

    // The columns end near 5e9. A lower right of INT32_MAX, not INT32_MAX - 1, means that the one
    // is subtracted before the value is clamped.
    const SCIScene huge(-1e20, 3e9, 1e20 + 5e9, inf, 1.0);
    EXPECT_EQ(huge.getUpperLeftColInt(), INT32_MIN);
    EXPECT_EQ(huge.getUpperLeftRowInt(), INT32_MAX);
    EXPECT_EQ(huge.getNumColsInt(), INT32_MAX);
    EXPECT_EQ(huge.getLowerRightColInt(), INT32_MAX);
    EXPECT_EQ(huge.getLowerRightRowInt(), INT32_MAX);
    EXPECT_EQ(huge.getNumRowsInt(), INT32_MAX);

    struct Case {
        double v;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
    };
    // Fractions are cut towards zero, so -0.9 becomes 0 in all three types. Negative values clamp
    // to 0 for uint32_t.
    const Case cases[] = {
        {nan, 0, 0, 0},
        {-inf, INT32_MIN, 0, INT64_MIN},
        {inf, INT32_MAX, UINT32_MAX, INT64_MAX},
        {-2147483648.9, INT32_MIN, 0, -2147483648},
        {2147483647.9, INT32_MAX, 2147483647u, 2147483647},
        {4294967295.5, INT32_MAX, UINT32_MAX, 4294967295},
        {-0.9, 0, 0, 0},
        {9.3e18, INT32_MAX, UINT32_MAX, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(saturateToInt32(c.v), c.i32);
        EXPECT_EQ(saturateToUint32(c.v), c.u32);
        EXPECT_EQ(saturateToInt64(c.v), c.i64);
    }
}

TEST(SCIScene, InequalityCountsEveryFieldAndNaN) {
    const SCIScene blank;
    EXPECT_EQ(blank.getMagnification(), -1.0);
    EXPECT_EQ(blank.getNumCols(), 0.0);

    const SCIScene a(1, 2, 3, 4, 1.0);
    EXPECT_FALSE(a != SCIScene(a));
    EXPECT_TRUE(a != SCIScene(1, 2, 3, 4, 0.5));
    EXPECT_TRUE(a != SCIScene(1, 2, 3, 5, 1.0));
    const SCIScene withNaN(1, 2, std::numeric_limits<double>::quiet_NaN(), 4, 1.0);
    // NaN compares unequal to itself, so a scene that holds one differs even from itself.
    EXPECT_TRUE(withNaN != withNaN);
    EXPECT_TRUE(a != withNaN);
}
