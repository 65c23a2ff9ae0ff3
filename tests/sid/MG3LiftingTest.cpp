// The 5/3 rounding helpers against exact ties-to-even division, and the one-dimensional row
// synthesis against a direct evaluation of the lifting equations with symmetric extension, for
// every width and every output column range of small rows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "sid/mg3/MG3Lifting.h"

namespace {

int64_t roundHalfEven(int64_t num, int64_t den)
{
    // The quotient is exact in a double for the 32-bit sums and the divisors 2 and 4 used here, so
    // comparing the fraction with 0.5 finds ties reliably. Floor also works for negative values:
    // -2 / 4 has floor -1 and fraction 0.5, and since -1 is odd the result is 0.
    const double q = double(num) / double(den);
    const double f = std::floor(q);
    const double frac = q - f;
    int64_t r = int64_t(f);
    if (frac > 0.5 || (frac == 0.5 && (r & 1)))
        ++r;
    return r;
}

TEST(MG3Lifting, RoundingIsToNearestWithTiesToEven)
{
    const struct {
        int32_t s, r4, r2;
    } known[] = {{2, 0, 1}, {6, 2, 3}, {-2, 0, -1}, {-6, -2, -3}, {1, 0, 0}, {3, 1, 2}, {-1, 0, 0}, {-3, -1, -2}};
    for (const auto& k : known) {
        EXPECT_EQ(round4(k.s), k.r4) << k.s;
        EXPECT_EQ(round2(k.s), k.r2) << k.s;
    }
    for (int64_t s = -100000; s <= 100000; ++s) {
        ASSERT_EQ(round4(int32_t(s)), roundHalfEven(s, 4)) << s;
        ASSERT_EQ(round2(int32_t(s)), roundHalfEven(s, 2)) << s;
    }
    // Near the ends of the range, adding a rounding constant in 32 bits could overflow. INT32_MAX
    // / 2 is also a tie and has to round up to the even 2^30.
    for (int64_t s : {int64_t(INT32_MAX), int64_t(INT32_MIN), int64_t(INT32_MAX) - 1, int64_t(INT32_MIN) + 2}) {
        EXPECT_EQ(round4(int32_t(s)), roundHalfEven(s, 4)) << s;
        EXPECT_EQ(round2(int32_t(s)), roundHalfEven(s, 2)) << s;
    }
}

// x from l and h by the lifting equations, reading positions -1 and N as 1 and N - 2.
std::vector<int64_t> referenceSynthesis(const std::vector<int64_t>& l, const std::vector<int64_t>& h)
{
    const int n = int(l.size() + h.size());
    std::vector<int64_t> x(static_cast<size_t>(n));
    // A single sample has no high-pass neighbour to mirror, so the low-pass value passes through
    // unchanged.
    if (n == 1) {
        x[0] = l[0];
        return x;
    }
    auto odd = [&](int pos) {  // h at odd position pos, mirrored
        if (pos < 0) pos = -pos;
        if (pos >= n) pos = 2 * (n - 1) - pos;
        return h[size_t(pos / 2)];
    };
    // Even positions are finished first because each odd one adds the rounded mean of its two
    // reconstructed even neighbours.
    for (int k = 0; 2 * k < n; ++k)
        x[size_t(2 * k)] = l[size_t(k)] - roundHalfEven(odd(2 * k - 1) + odd(2 * k + 1), 4);
    for (int k = 0; 2 * k + 1 < n; ++k) {
        const int next = 2 * k + 2 < n ? 2 * k + 2 : 2 * (n - 1) - (2 * k + 2);
        x[size_t(2 * k + 1)] = h[size_t(k)] + roundHalfEven(x[size_t(2 * k)] + x[size_t(next)], 2);
    }
    return x;
}

TEST(MG3Lifting, RowSynthesisEqualsTheReferenceOnEveryRange)
{
    // A fixed seed gives the same rows on each run, so a failure can be repeated.
    std::mt19937 rng(53);
    for (int width = 1; width <= 24; ++width) {
        const int lowCount = (width + 1) / 2, highCount = width / 2;
        std::vector<int64_t> l(static_cast<size_t>(lowCount)), h(static_cast<size_t>(highCount));
        for (auto& v : l) v = int64_t(rng() % 2001) - 1000;
        for (auto& v : h) v = int64_t(rng() % 2001) - 1000;
        const std::vector<int64_t> ref = referenceSynthesis(l, h);
        for (int a = 0; a < width; ++a)
            for (int b = a; b < width; ++b) {
                // Only the columns the contract names are handed over, at their offsets.
                const int lowFirst = a / 2;
                // An odd last column needs the even position after it, and that one needs the
                // high-pass value beyond. For width 10 and columns 3 to 5, even positions 2 to 6
                // take low values 1 to 3 and high values 0 to 3.
                const int lowLast = std::min((b + 1) / 2, lowCount - 1);
                const int highFirst = std::max(a / 2 - 1, 0);
                const int highLast = std::min((b + 1) / 2, highCount - 1);
                std::vector<int32_t> low, high;
                for (int k = lowFirst; k <= lowLast; ++k) low.push_back(int32_t(l[size_t(k)]));
                for (int k = highFirst; k <= highLast; ++k) high.push_back(int32_t(h[size_t(k)]));
                // This happens for width 1, which has no high-pass values; the dummy entry gives
                // data() a real element to point at.
                if (high.empty()) high.push_back(0);
                // The fill value is far outside what inputs within 1000 can produce, so a column
                // left unwritten shows up as a mismatch.
                std::vector<int32_t> out(size_t(b - a + 1), -77777);
                // The size is one more than the number of even positions needed: columns 3 to 5
                // use three of them and get 4 entries.
                std::vector<int32_t> scratch(size_t((b + 1) / 2 - a / 2 + 2));
                synthesizeRow(out.data(), a, b, width, low.data(), lowFirst, high.data(), highFirst,
                              scratch.data());
                for (int x = a; x <= b; ++x)
                    ASSERT_EQ(out[size_t(x - a)], ref[size_t(x)]) << "width " << width << " range " << a << ".." << b << " x " << x;
            }
    }
}

TEST(MG3Lifting, VerticalRowSteps)
{
    const int32_t low[3] = {10, -10, 7}, hp[3] = {1, 2, -3}, hc[3] = {1, 4, -3}, en[3] = {0, 5, 6};
    int32_t even[3], odd[3];
    // The even row must be lifted first, since its output is an input of the odd row. The
    // high-pass row hc serves both steps, as a neighbour in the first and as the base value in the
    // second.
    liftEvenRow(even, low, hp, hc, 3);
    EXPECT_EQ(even[0], 10 - 0);   // round4(2) = 0
    EXPECT_EQ(even[1], -10 - 2);  // round4(6) = 2
    EXPECT_EQ(even[2], 7 + 2);    // round4(-6) = -2
    liftOddRow(odd, hc, even, en, 3);
    EXPECT_EQ(odd[0], 1 + 5);     // round2(10) = 5
    EXPECT_EQ(odd[1], 4 - 4);     // round2(-7) = -4 (ties to even of -3.5)
    EXPECT_EQ(odd[2], -3 + 8);    // round2(15) = 8 (7.5 to even)
}

}  // namespace
