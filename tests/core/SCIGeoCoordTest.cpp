/*
 * Checks the value semantics of SCIGeoCoord and its pixel-to-ground mapping, then the free
 * functions for magnification, scaled dimensions and display ranges. The numeric tests are mostly
 * tables of inputs and expected results, with a trace naming the failing row.
 */
#include "core/SCIGeoCoord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

TEST(SCIGeoCoord, DefaultsAndDeepCopiesOfTheWKT) {
    const SCIGeoCoord def;
    EXPECT_EQ(def.getX(), 0.0);
    EXPECT_EQ(def.getY(), 0.0);
    EXPECT_EQ(def.getXRes(), 1.0);
    EXPECT_EQ(def.getYRes(), -1.0);
    EXPECT_EQ(def.getXRot(), 0.0);
    EXPECT_EQ(def.getYRot(), 0.0);
    EXPECT_EQ(def.getWKT(), nullptr);

    std::string text = "LOCAL_CS[\"x\"]";
    SCIGeoCoord a(1, 2, 3, 4, 5, 6, text.c_str());
    // Changing the source string afterwards shows that the constructor copied the text rather than
    // keeping the pointer.
    text[0] = 'Z';
    EXPECT_STREQ(a.getWKT(), "LOCAL_CS[\"x\"]");

    SCIGeoCoord b(a);
    EXPECT_NE(b.getWKT(), a.getWKT());
    a.setWKT("other");
    EXPECT_STREQ(b.getWKT(), "LOCAL_CS[\"x\"]");
    EXPECT_EQ(b.getYRot(), 6.0);

    b = a;
    EXPECT_STREQ(b.getWKT(), "other");
    b = def;
    EXPECT_EQ(b.getWKT(), nullptr);
    EXPECT_EQ(b.getXRes(), 1.0);

    // Self-assignment and setting the coordinate's own text keep the text.
    SCIGeoCoord& self = a;
    a = self;
    // The argument points at the text the object itself holds, so the setter must not release that
    // text before it has copied it.
    a.setWKT(a.getWKT());
    EXPECT_STREQ(a.getWKT(), "other");
    a.set(10, 20, 30, 40, 50, 60);
    EXPECT_STREQ(a.getWKT(), "other");
    EXPECT_EQ(a.getX(), 10.0);
    EXPECT_EQ(a.getYRot(), 60.0);
    a.setWKT(nullptr);
    EXPECT_EQ(a.getWKT(), nullptr);
}

TEST(SCIGeoCoord, PixelToGeoScalesByTheReciprocalMagnification) {
    struct Case {
        double xRot, yRot, col, row, mag, gx, gy;
    };
    // Column and row are divided by mag first: at 0.5, (10, 5) becomes (20, 10), giving 100 + 20 *
    // 2 = 140 and 200 - 10 * 2 = 180.
    const Case cases[] = {
        {0, 0, 10, 5, 1.0, 120, 190},
        {0, 0, 10, 5, 0.5, 140, 180},
        // The rotation term xRot multiplies the row in ground x, yRot the column in ground y.
        {0.5, 0.25, 10, 4, 1.0, 100 + 20 + 2, 200 + 2.5 - 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row << " at " << c.mag);
        const SCIGeoCoord g(100, 200, 2, -2, c.xRot, c.yRot, nullptr);
        double gx = 0, gy = 0;
        ASSERT_EQ(g.pixelToGeo(c.col, c.row, c.mag, gx, gy), 0u);
        EXPECT_DOUBLE_EQ(gx, c.gx);
        EXPECT_DOUBLE_EQ(gy, c.gy);
    }
}

TEST(MagnificationFunctions, NearPowerOfTwoDimsAtMagAndWindowLevel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Near {
        double v;
        bool expected;
    };
    // The tolerance is relative: 1024.5 is half a unit off but only about 0.05% from 1024, while
    // 1.01 is already too far from 1.
    const Near nearCases[] = {{4, true},     {0.25, true},  {1.009, true},  {0.991, true},
                              {1.01, false}, {3, false},    {0, false},     {-4, false},
                              {nan, false},  {std::numeric_limits<double>::infinity(), false},
                              {1.5, false},  {1024.5, true}};
    for (const Near& c : nearCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(isNearPowerOfTwo(c.v), c.expected);
    }

    struct Dims {
        uint32_t width, height;
        double mag;
        uint32_t w, h;
    };
    // Fractions go up: 1001 * 0.5 = 500.5 gives 501, and 3 * 0.125 = 0.375 gives 1. A NaN or
    // negative magnification still returns status 0, with both dimensions 0.
    const Dims dimsCases[] = {
        {1001, 500, 0.5, 501, 250},
        {7, 3, 0.125, 1, 1},
        {100, 50, 2.0, 200, 100},
        {UINT32_MAX, 1, 4.0, UINT32_MAX, 4},  // beyond uint32: saturated, not undefined
        {10, 10, nan, 0, 0},
        {10, 10, -1.0, 0, 0},
    };
    for (const Dims& c : dimsCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.mag);
        // Starting at 1 makes the rows expecting 0 prove that the outputs were written.
        uint32_t w = 1, h = 1;
        ASSERT_EQ(computeDimsAtMag(c.width, c.height, c.mag, w, h), 0u);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }

    double min = 0, max = 0;
    // The range spans window - 1 centred on the level: 127.5 ± 255 / 2 gives 0 to 255, and 1000 ±
    // 4095 / 2 gives -1047.5 to 3047.5.
    windowLevelToRange(256, 127.5, min, max);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 255.0);
    windowLevelToRange(4096, 1000, min, max);
    EXPECT_EQ(min, -1047.5);
    EXPECT_EQ(max, 3047.5);
}
