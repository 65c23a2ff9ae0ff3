#include "sid/mg2/MG2Synthesis.h"

#include <algorithm>
#include <vector>

namespace {

// Lifting constants of the 9/7 filter, as single-precision values.
constexpr float kDelta = 0.44350684f;
constexpr float kGamma = 0.8829111f;
constexpr float kBeta = 0.052980117f;
constexpr float kAlpha = 1.5861344f;

inline int64_t floorDiv2(int64_t v) noexcept { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
inline int64_t ceilDiv2(int64_t v) noexcept { return -floorDiv2(-v); }

// Position q of the symmetrically extended line of n >= 2 samples, mirrored into [0, n - 1].
inline int64_t mirror(int64_t q, int64_t n) noexcept
{
    const int64_t period = 2 * (n - 1);
    q %= period;
    if (q < 0)
        q += period;
    return q > n - 1 ? period - q : q;
}

}  // namespace

void synthesize97Line(float* output, int32_t first, int32_t last, const float* low, const float* high, int32_t stride,
                      int32_t lowCount, int32_t highCount)
{
    if (last < first || lowCount <= 0)
        return;
    const int64_t n = int64_t(lowCount) + highCount;
    if (n == 1) {
        // A line of one low sample is that sample.
        for (int64_t p = first; p <= last; ++p)
            output[p - first] = low[0];
        return;
    }
    const int64_t lowBase = std::max<int64_t>(0, ceilDiv2(int64_t(first) - 3));
    const int64_t highBase = std::max<int64_t>(0, ceilDiv2(int64_t(first) - 5));
    const int64_t sL = ceilDiv2(int64_t(first) - 3), sH = floorDiv2(int64_t(last) + 3);
    const int64_t dL = ceilDiv2(int64_t(first) - 5), dH = floorDiv2(int64_t(last) + 3);

    thread_local std::vector<float> scratch;
    const size_t sCount = size_t(sH - sL + 1), dCount = size_t(dH - dL + 1);
    if (scratch.size() < sCount + dCount)
        scratch.resize(sCount + dCount);
    float* const sBuf = scratch.data();           // low sample i at sBuf[i - sL]
    float* const dBuf = scratch.data() + sCount;  // high sample i at dBuf[i - dL]
    auto s = [&](int64_t i) -> float& { return sBuf[i - sL]; };
    auto d = [&](int64_t i) -> float& { return dBuf[i - dL]; };

    for (int64_t i = sL; i <= sH; ++i)
        s(i) = low[(mirror(2 * i, n) / 2 - lowBase) * stride];
    for (int64_t i = dL; i <= dH; ++i)
        d(i) = high[((mirror(2 * i + 1, n) - 1) / 2 - highBase) * stride];

    // Each step is valid on a range one sample narrower than the one it reads.
    const int64_t a1 = std::max(sL, dL + 1), b1 = std::min(sH, dH);
    for (int64_t i = a1; i <= b1; ++i)
        s(i) = float(double(s(i)) - double(kDelta) * (double(d(i - 1)) + double(d(i))));
    const int64_t a2 = std::max(dL, a1), b2 = std::min(dH, b1 - 1);
    for (int64_t i = a2; i <= b2; ++i)
        d(i) = float(double(d(i)) - double(kGamma) * (double(s(i)) + double(s(i + 1))));
    const int64_t a3 = std::max(a1, a2 + 1), b3 = std::min(b1, b2);
    for (int64_t i = a3; i <= b3; ++i)
        s(i) = float(double(s(i)) + double(kBeta) * (double(d(i - 1)) + double(d(i))));
    const int64_t a4 = std::max(a2, a3), b4 = std::min(b2, b3 - 1);
    for (int64_t i = a4; i <= b4; ++i)
        d(i) = float(double(d(i)) + double(kAlpha) * (double(s(i)) + double(s(i + 1))));

    for (int64_t p = first; p <= last; ++p)
        output[p - first] = (p & 1) ? d((p - 1) / 2) : s(p / 2);
}
