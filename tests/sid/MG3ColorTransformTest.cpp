// The reversible colour transforms: exact inverses of each other over small, random and large
// values (beyond the ranges where a plain 32-bit product would do), codes and their inverses,
// and the strided application to bands.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <random>
#include <utility>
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

// Contiguous bands go through runs that switch to narrower arithmetic when every sample of the
// run is small (-8192..8191): runs at the bound and just past it, and runs broken by one large sample, must all give the
// sample-by-sample result.
TEST(MG3ColorTransform, ContiguousRunsMatchSampleBySample)
{
    std::mt19937 rng(7);
    const int64_t count = 256 * 6 + 77;
    std::vector<int32_t> src[3];
    for (auto& band : src) {
        band.resize(size_t(count));
        for (int64_t k = 0; k < count; ++k)
            band[size_t(k)] = int32_t(rng() % 16384) - 8192;
    }
    // Run 1 holds both ends of the bound, run 2 one sample past its upper end, run 4 one past
    // its lower end, run 5 a huge sample and the type's extremes; runs 0 and 3 and the short
    // tail stay small.
    for (int b = 0; b < 3; ++b) {
        src[b][256 + 3 * b] = b == 1 ? -8192 : 8191;
        src[b][300] = -8192;
    }
    src[1][512 + 40] = 8192;
    src[0][1024 + 255] = -8193;
    src[2][1280 + 3] = -(1 << 22);
    src[0][1280 + 10] = INT32_MAX;
    src[2][1280 + 11] = INT32_MIN;
    for (uint8_t code : {uint8_t(4), uint8_t(10)}) {
        SCOPED_TRACE(int(code));
        std::vector<int32_t> got[3] = {src[0], src[1], src[2]};
        int32_t* bands[3] = {got[0].data(), got[1].data(), got[2].data()};
        applyColorTransform(code, bands, 3, 1, count);
        for (int64_t k = 0; k < count; ++k) {
            int32_t e0 = src[0][size_t(k)], e1 = src[1][size_t(k)], e2 = src[2][size_t(k)];
            if (code == 4)
                colorTransform4(e0, e1, e2);
            else
                colorTransform10(e0, e1, e2);
            ASSERT_EQ(got[0][size_t(k)], e0) << k;
            ASSERT_EQ(got[1][size_t(k)], e1) << k;
            ASSERT_EQ(got[2][size_t(k)], e2) << k;
        }
    }
}

// Every combination of the values at and next to the ends of the narrow arithmetic's bound, so
// that it meets its largest intermediate values, and of a bound eight times as wide, where it
// would overflow (a bound set too wide shows).
TEST(MG3ColorTransform, ContiguousRunsAtTheBoundsMatchSampleBySample)
{
    for (const auto& c : {std::pair<uint8_t, int32_t>{4, 8192}, std::pair<uint8_t, int32_t>{4, 65536},
                          std::pair<uint8_t, int32_t>{10, 8192}, std::pair<uint8_t, int32_t>{10, 65536}}) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.first) << ", bound " << c.second);
        const int32_t B = c.second;
        const int32_t values[] = {-B, -B + 1, -B / 2, -1, 0, 1, B / 2, B - 2, B - 1};
        std::vector<int32_t> src[3];
        for (int32_t v0 : values)
            for (int32_t v1 : values)
                for (int32_t v2 : values) {
                    src[0].push_back(v0);
                    src[1].push_back(v1);
                    src[2].push_back(v2);
                }
        std::vector<int32_t> got[3] = {src[0], src[1], src[2]};
        int32_t* bands[3] = {got[0].data(), got[1].data(), got[2].data()};
        applyColorTransform(c.first, bands, 3, 1, int64_t(src[0].size()));
        for (size_t k = 0; k < src[0].size(); ++k) {
            int32_t e0 = src[0][k], e1 = src[1][k], e2 = src[2][k];
            if (c.first == 4)
                colorTransform4(e0, e1, e2);
            else
                colorTransform10(e0, e1, e2);
            ASSERT_EQ(got[0][k], e0) << src[0][k] << " " << src[1][k] << " " << src[2][k];
            ASSERT_EQ(got[1][k], e1) << src[0][k] << " " << src[1][k] << " " << src[2][k];
            ASSERT_EQ(got[2][k], e2) << src[0][k] << " " << src[1][k] << " " << src[2][k];
        }
    }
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
