// The one-dimensional 9/7 synthesis against an independent implementation of the irreversible
// synthesis of ISO/IEC 15444-1 Annex F (1D_SR_IRREV with periodic symmetric extension).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "sid/mg2/MG2Synthesis.h"

namespace {

// ISO/IEC 15444-1 F.3.8.2 with the constants of Table F.4, in double precision. y holds the
// interleaved coefficients of a line starting at an even position: y[2n] low, y[2n+1] high.
std::vector<double> annexFSynthesis(const std::vector<double>& y)
{
    const double alpha = -1.586134342059924, beta = -0.052980118572961, gamma = 0.882911075530934,
                 delta = 0.443506852043971, K = 1.230174104914001;
    const long n = long(y.size());
    if (n == 1)
        return y;
    // Periodic symmetric extension (F.3.7) by 4 samples on each side is enough for the filter.
    const long ext = 4;
    auto pse = [&](long i) {
        long period = 2 * (n - 1);
        long m = ((i % period) + period) % period;
        return std::min(m, period - m);
    };
    std::vector<double> x(static_cast<size_t>(n + 2 * ext));
    auto X = [&](long i) -> double& { return x[size_t(i + ext)]; };
    for (long i = -ext; i < n + ext; ++i)
        X(i) = y[size_t(pse(i))];
    // Steps 1 and 2: scaling; steps 3 to 6: lifting.
    for (long i = -ext; i < n + ext; ++i)
        X(i) *= (i % 2 == 0) ? K : 1.0 / K;
    for (long i = -ext + 1; i < n + ext - 1; ++i)
        if (i % 2 == 0)
            X(i) -= delta * (X(i - 1) + X(i + 1));
    for (long i = -ext + 1; i < n + ext - 1; ++i)
        if (i % 2 != 0)
            X(i) -= gamma * (X(i - 1) + X(i + 1));
    for (long i = -ext + 1; i < n + ext - 1; ++i)
        if (i % 2 == 0)
            X(i) -= beta * (X(i - 1) + X(i + 1));
    for (long i = -ext + 1; i < n + ext - 1; ++i)
        if (i % 2 != 0)
            X(i) -= alpha * (X(i - 1) + X(i + 1));
    return std::vector<double>(x.begin() + ext, x.begin() + ext + n);
}

int32_t lowStart(int32_t first) { return std::max(0, int32_t(std::ceil((first - 3) / 2.0))); }
int32_t highStart(int32_t first) { return std::max(0, int32_t(std::ceil((first - 5) / 2.0))); }

}  // namespace

// Our synthesis is Annex F's with the scaling undone: low samples divided by K, high ones
// multiplied by K before the reference sees them.
TEST(Synthesize97Line, MatchesAnnexFWithoutScaling)
{
    const double K = 1.230174104914001;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> dist(-200.0f, 200.0f);
    for (int32_t n = 1; n <= 21; ++n) {
        SCOPED_TRACE(n);
        const int32_t lowCount = (n + 1) / 2, highCount = n / 2;
        std::vector<float> low(static_cast<size_t>(lowCount)), high(static_cast<size_t>(std::max(highCount, 1)));
        for (float& v : low)
            v = dist(rng);
        for (float& v : high)
            v = dist(rng);
        std::vector<double> y(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            y[size_t(i)] = (i % 2 == 0) ? low[size_t(i / 2)] / K : high[size_t(i / 2)] * K;
        std::vector<double> ref = annexFSynthesis(y);
        if (n == 1)
            ref[0] = low[0];  // a one-sample line is passed through unscaled (F.3.8.2)
        std::vector<float> out(static_cast<size_t>(n));
        synthesize97Line(out.data(), 0, n - 1, low.data(), high.data(), 1, lowCount, highCount);
        for (int32_t i = 0; i < n; ++i)
            EXPECT_NEAR(out[size_t(i)], ref[size_t(i)], 1e-4 * std::max(1.0, std::fabs(ref[size_t(i)]))) << i;
    }
}

// Any window of a line, read from strided samples that start at the window's support, gives
// exactly the floats of the whole line: what makes strip-wise decoding bit-identical.
TEST(Synthesize97Line, WindowsEqualTheWholeLine)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-50.0f, 50.0f);
    const int32_t stride = 3;
    for (int32_t n : {2, 3, 4, 5, 8, 13, 30}) {
        const int32_t lowCount = (n + 1) / 2, highCount = n / 2;
        std::vector<float> low(size_t(lowCount) * stride), high(size_t(highCount) * stride);
        for (float& v : low)
            v = dist(rng);
        for (float& v : high)
            v = dist(rng);
        std::vector<float> whole(static_cast<size_t>(n));
        synthesize97Line(whole.data(), 0, n - 1, low.data(), high.data(), stride, lowCount, highCount);
        for (int32_t first = 0; first < n; ++first)
            for (int32_t last = first; last < n; ++last) {
                SCOPED_TRACE(testing::Message() << n << ": " << first << "-" << last);
                std::vector<float> part(static_cast<size_t>(last - first + 1));
                synthesize97Line(part.data(), first, last, low.data() + lowStart(first) * stride,
                                 high.data() + std::min(highStart(first), std::max(highCount - 1, 0)) * stride,
                                 stride, lowCount, highCount);
                ASSERT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + first));
            }
    }
}

// A constant low band and a zero high band synthesise to the constant at every position.
TEST(Synthesize97Line, ConstantLowBandStaysConstant)
{
    std::vector<float> low(10, 37.5f), high(10, 0.0f), out(19);
    synthesize97Line(out.data(), 0, 18, low.data(), high.data(), 1, 10, 9);
    // The lifting steps' DC gain: 1 + 2 x 2 x (delta ... ) collapses to the weights' scale; what
    // matters is that every sample equals every other (no edge effects of the extension).
    for (float v : out)
        EXPECT_FLOAT_EQ(v, out[0]);
}

// The row-wise column form gives exactly the floats of the line form in every column.
TEST(Synthesize97Line, ColumnsEqualLines)
{
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> dist(-80.0f, 80.0f);
    const int32_t width = 5, stride = 7;
    for (int32_t n : {1, 2, 3, 6, 11, 24}) {
        const int32_t lowCount = (n + 1) / 2, highCount = n / 2;
        std::vector<float> low(size_t(lowCount) * stride), high(size_t(std::max(highCount, 1)) * stride);
        for (float& v : low)
            v = dist(rng);
        for (float& v : high)
            v = dist(rng);
        for (int32_t first = 0; first < n; first += 3)
            for (int32_t last = first; last < n; last += 2) {
                SCOPED_TRACE(testing::Message() << n << ": " << first << "-" << last);
                const int32_t lo = lowStart(first), hi = std::min(highStart(first), std::max(highCount - 1, 0));
                const int32_t rows = last - first + 1, outStride = width + 2;
                std::vector<float> columns(size_t(rows) * outStride, -1.0f);
                synthesize97Columns(columns.data(), outStride, first, last, low.data() + lo * stride, stride,
                                    high.data() + hi * stride, stride, width, lowCount, highCount);
                for (int32_t x = 0; x < width; ++x) {
                    std::vector<float> line(static_cast<size_t>(rows));
                    synthesize97Line(line.data(), first, last, low.data() + lo * stride + x,
                                     high.data() + hi * stride + x, stride, lowCount, highCount);
                    for (int32_t r = 0; r < rows; ++r)
                        ASSERT_EQ(columns[size_t(r) * outStride + x], line[size_t(r)]) << "column " << x << " row " << r;
                }
            }
    }
}

namespace {

// The synthesis as the decoder's contract states it, one sample at a time: the line extended by
// whole-sample mirroring (repeated for short lines), the four lifting steps each computed in
// double from single-precision constants and stored as single. Returns positions 0 to n - 1.
std::vector<float> liftingReference(const std::vector<float>& low, const std::vector<float>& high)
{
    const long n = long(low.size() + high.size());
    if (n == 1)
        return {low[0]};
    const long ext = 8, period = 2 * (n - 1);
    std::vector<float> x(size_t(n + 2 * ext));
    auto X = [&](long i) -> float& { return x[size_t(i + ext)]; };
    for (long i = -ext; i < n + ext; ++i) {
        long q = ((i % period) + period) % period;
        q = q > n - 1 ? period - q : q;
        X(i) = q % 2 == 0 ? low[size_t(q / 2)] : high[size_t(q / 2)];
    }
    const double c[4] = {-double(0.44350684f), -double(0.8829111f), double(0.052980117f), double(1.5861344f)};
    for (int step = 0; step < 4; ++step) {
        const long parity = step % 2;  // low (even) positions first, then high, ...
        for (long i = -ext + 1 + step; i < n + ext - 1 - step; ++i)
            if (((i % 2) + 2) % 2 == parity)
                X(i) = float(double(X(i)) + c[step] * (double(X(i - 1)) + double(X(i + 1))));
    }
    return std::vector<float>(x.begin() + ext, x.begin() + ext + n);
}

}  // namespace

// Bit for bit the single-precision lifting of the contract, through whichever kernel build the
// processor selected at load time (the vector build on processors that have it), for lines and
// for columns wide enough to fill whole vectors and leave a remainder.
TEST(Synthesize97Line, SelectedKernelGivesTheReferenceFloats)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> dist(-3000.0f, 3000.0f);
    for (int32_t n : {1, 2, 3, 4, 5, 7, 10, 17, 40}) {
        const int32_t lowCount = (n + 1) / 2, highCount = n / 2;
        const int32_t width = 21;  // columns of the column form
        std::vector<std::vector<float>> lows(width), highs(width), refs(width);
        std::vector<float> lowRows(size_t(lowCount) * width), highRows(size_t(std::max(highCount, 1)) * width);
        for (int32_t col = 0; col < width; ++col) {
            lows[col].resize(size_t(lowCount));
            highs[col].resize(size_t(highCount));
            for (int32_t i = 0; i < lowCount; ++i)
                lowRows[size_t(i) * width + col] = lows[col][size_t(i)] = dist(rng);
            for (int32_t i = 0; i < highCount; ++i)
                highRows[size_t(i) * width + col] = highs[col][size_t(i)] = dist(rng);
            refs[col] = liftingReference(lows[col], highs[col]);
        }
        for (int32_t first = 0; first < n; ++first)
            for (int32_t last = first; last < n; last += 3) {
                SCOPED_TRACE(testing::Message() << n << ": " << first << "-" << last);
                const int32_t lo = lowStart(first), hi = highStart(first), rows = last - first + 1;
                std::vector<float> line(static_cast<size_t>(rows));
                synthesize97Line(line.data(), first, last, lows[0].data() + lo,
                                 highCount ? highs[0].data() + hi : nullptr, 1, lowCount, highCount);
                ASSERT_TRUE(std::equal(line.begin(), line.end(), refs[0].begin() + first));
                std::vector<float> columns(size_t(rows) * width);
                synthesize97Columns(columns.data(), width, first, last, lowRows.data() + size_t(lo) * width, width,
                                    highRows.data() + size_t(hi) * width, width, width, lowCount, highCount);
                for (int32_t col = 0; col < width; ++col)
                    for (int32_t r = 0; r < rows; ++r)
                        ASSERT_EQ(columns[size_t(r) * width + col], refs[col][size_t(first + r)])
                            << "column " << col << " row " << r;
            }
    }
}
