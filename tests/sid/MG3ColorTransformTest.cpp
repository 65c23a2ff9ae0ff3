// The reversible colour transforms: exact inverses of each other over small, random and large
// values (beyond the ranges where a plain 32-bit product would do), codes and their inverses,
// and the strided application to bands.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sid/mg3/MG3ColorTransform.h"

namespace {

TEST(MG3ColorTransform, InverseCodes)
{
    const struct {
        uint8_t code, inverse;
    } cases[] = {{1, 1}, {4, 10}, {7, 13}, {10, 4}, {13, 7}, {0, 254}, {2, 254}, {254, 254}, {255, 254}};
    for (const auto& c : cases)
        EXPECT_EQ(inverseColorTransformCode(c.code), c.inverse) << int(c.code);
}

TEST(MG3ColorTransform, TransformsAreMutualInverses)
{
    std::mt19937 rng(24);
    std::vector<std::array<int32_t, 3>> triples = {{0, 0, 0},         {1, 0, 0},       {0, 0, 1},
                                                  {255, 255, 255},   {255, 0, 0},     {-7, 3, 9},
                                                  {19911, 0, -19911}, {20000, -30000, 40000},
                                                  {1 << 20, -(1 << 20), 12345}};
    for (int i = 0; i < 20000; ++i) {
        const int32_t range = i < 10000 ? 512 : (1 << 22);
        triples.push_back({int32_t(rng() % (2 * range)) - range, int32_t(rng() % (2 * range)) - range,
                           int32_t(rng() % (2 * range)) - range});
    }
    for (const auto& t : triples) {
        int32_t a = t[0], b = t[1], c = t[2];
        colorTransform10(a, b, c);
        colorTransform4(a, b, c);
        ASSERT_EQ(a, t[0]);
        ASSERT_EQ(b, t[1]);
        ASSERT_EQ(c, t[2]);
        colorTransform4(a, b, c);
        colorTransform10(a, b, c);
        ASSERT_EQ(a, t[0]) << t[0] << " " << t[1] << " " << t[2];
        ASSERT_EQ(b, t[1]);
        ASSERT_EQ(c, t[2]);
    }
}

// Known values by hand from floor((v + 8192) / 16384): (10, 20, 30) under colorTransform10:
// t0 = -10, t2 = 10, y = 20 + R(242790 + 114690) = 20 + R(357480) = 20 + 22 = 42,
// d = -10 + R(-226400) = -10 - 14 = -24, band 0 = 18, t2' = 10 + R(-463416) = 10 - 28 = -18,
// band 2 = 42 + R(-353466) - 18 = 42 - 22 - 18 = 2.
TEST(MG3ColorTransform, ExactFloors)
{
    int32_t a = 10, b = 20, c = 30;
    colorTransform10(a, b, c);
    EXPECT_EQ(a, 18);
    EXPECT_EQ(b, -18);
    EXPECT_EQ(c, 2);
    int32_t z0 = 0, z1 = 0, z2 = 0;
    colorTransform4(z0, z1, z2);
    EXPECT_EQ(z0 | z1 | z2, 0);
}

TEST(MG3ColorTransform, AppliesByCodeToThreeStridedBands)
{
    const int32_t orig[3][4] = {{10, 1, 2, 3}, {20, 4, 5, 6}, {30, 7, 8, 9}};
    struct Case {
        uint8_t code;
        bool changes;
    };
    for (const Case c : {Case{1, false}, Case{4, true}, Case{7, true}, Case{10, true}, Case{13, true},
                         Case{2, false}}) {
        SCOPED_TRACE(int(c.code));
        int32_t data[3][4];
        std::copy(&orig[0][0], &orig[0][0] + 12, &data[0][0]);
        int32_t* bands[3] = {data[0], data[1], data[2]};
        // Step 2 over two samples: samples 0 and 2 change, 1 and 3 stay.
        applyColorTransform(c.code, bands, 3, 2, 2);
        for (int s = 0; s < 4; ++s) {
            int32_t e0 = orig[0][s], e1 = orig[1][s], e2 = orig[2][s];
            if (c.changes && s % 2 == 0) {
                if (c.code == 4 || c.code == 7)
                    colorTransform4(e0, e1, e2);
                else
                    colorTransform10(e0, e1, e2);
            }
            EXPECT_EQ(data[0][s], e0) << s;
            EXPECT_EQ(data[1][s], e1) << s;
            EXPECT_EQ(data[2][s], e2) << s;
        }
    }
    // Two bands: nothing to transform.
    int32_t two[2][1] = {{10}, {20}};
    int32_t* twoBands[2] = {two[0], two[1]};
    applyColorTransform(4, twoBands, 2, 1, 1);
    EXPECT_EQ(two[0][0], 10);
    EXPECT_EQ(two[1][0], 20);
}

TEST(MG3ColorTransform, StripTransformUndoesTheImageCode)
{
    for (uint8_t code : {uint8_t(4), uint8_t(7), uint8_t(10), uint8_t(13)}) {
        SCOPED_TRACE(int(code));
        std::vector<int32_t> b0 = {5, -300, 77}, b1 = {9, 250, -1}, b2 = {-4, 0, 1000};
        const auto o0 = b0, o1 = b1, o2 = b2;
        // The writer side applied the image's code to the coefficients.
        int32_t* bands[3] = {b0.data(), b1.data(), b2.data()};
        applyColorTransform(code, bands, 3, 1, 3);
        MG3ColorTransform inverse(code, 3);
        EXPECT_TRUE(inverse.isActive());
        inverse.apply(bands, 3);
        EXPECT_EQ(b0, o0);
        EXPECT_EQ(b1, o1);
        EXPECT_EQ(b2, o2);
    }
    EXPECT_FALSE(MG3ColorTransform(1, 3).isActive());
}

}  // namespace
