#include "sid/mg2/MG2Synthesis.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sid/SIDVectorClones.h"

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

// Fills dst[0 .. hi - lo] with samples lo..hi of one phase (0: low, 1: high) of the
// symmetrically extended line of n samples; src holds that phase's samples from `base` on,
// `stride` apart. The run inside the line is copied straight, only the ends are mirrored.
inline void gatherExtended(float* dst, int64_t lo, int64_t hi, const float* src, int64_t base, int32_t stride,
                           int64_t n, int64_t phase) noexcept
{
    const int64_t in0 = std::max<int64_t>(lo, 0), in1 = std::min<int64_t>(hi, (n - 1 - phase) / 2);
    for (int64_t i = lo; i <= hi; ++i) {
        if (i == in0 && i <= in1) {
            const float* from = src + (i - base) * stride;
            float* to = dst + (i - lo);
            const int64_t count = in1 - in0 + 1;
            if (stride == 1)
                std::memcpy(to, from, size_t(count) * sizeof(float));
            else
                for (int64_t k = 0; k < count; ++k)
                    to[k] = from[k * stride];
            i = in1;
            continue;
        }
        dst[i - lo] = src[((mirror(2 * i + phase, n) - phase) / 2 - base) * stride];
    }
}

}  // namespace

// The two kernels below have an AVX2 build beside the baseline one, chosen at load time; the
// floats are the same either way (this file is built without contraction).

SID_VECTOR_CLONES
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

    // Samples inside the line are read directly, only the few beyond its ends are mirrored.
    gatherExtended(sBuf, sL, sH, low, lowBase, stride, n, 0);
    gatherExtended(dBuf, dL, dH, high, highBase, stride, n, 1);

    // Each step is valid on a range one sample narrower than the one it reads. Plain indexed
    // loops over the two disjoint arrays, so that the compiler can vectorise them.
    float* __restrict const S = sBuf;
    float* __restrict const D = dBuf;
    const int64_t ofs = sL - dL;  // low sample i sits at S[i - sL], high sample i at D[i - dL]
    const int64_t a1 = std::max(sL, dL + 1), b1 = std::min(sH, dH);
    for (int64_t j = a1 - sL; j <= b1 - sL; ++j)
        S[j] = float(double(S[j]) - double(kDelta) * (double(D[j + ofs - 1]) + double(D[j + ofs])));
    const int64_t a2 = std::max(dL, a1), b2 = std::min(dH, b1 - 1);
    for (int64_t j = a2 - dL; j <= b2 - dL; ++j)
        D[j] = float(double(D[j]) - double(kGamma) * (double(S[j - ofs]) + double(S[j - ofs + 1])));
    const int64_t a3 = std::max(a1, a2 + 1), b3 = std::min(b1, b2);
    for (int64_t j = a3 - sL; j <= b3 - sL; ++j)
        S[j] = float(double(S[j]) + double(kBeta) * (double(D[j + ofs - 1]) + double(D[j + ofs])));
    const int64_t a4 = std::max(a2, a3), b4 = std::min(b2, b3 - 1);
    for (int64_t j = a4 - dL; j <= b4 - dL; ++j)
        D[j] = float(double(D[j]) + double(kAlpha) * (double(S[j - ofs]) + double(S[j - ofs + 1])));

    // Interleave: position 2i is low sample i, 2i + 1 high sample i.
    int64_t p = first;
    if (p & 1) {
        output[0] = d((p - 1) / 2);
        ++p;
    }
    float* __restrict out = output + (p - first);
    const float* __restrict sp = &s(p / 2);
    const float* __restrict dp = &d(p / 2);
    const int64_t pairs = (last - p + 1) / 2;
    for (int64_t k = 0; k < pairs; ++k) {
        out[2 * k] = sp[k];
        out[2 * k + 1] = dp[k];
    }
    if ((last - p + 1) & 1)
        out[2 * pairs] = sp[pairs];
}

SID_VECTOR_CLONES
void synthesize97Columns(float* output, int32_t outStride, int32_t first, int32_t last, const float* low,
                         int32_t lowStride, const float* high, int32_t highStride, int32_t width, int32_t lowCount,
                         int32_t highCount)
{
    if (last < first || lowCount <= 0 || width <= 0)
        return;
    const size_t w = size_t(width);
    const int64_t n = int64_t(lowCount) + highCount;
    if (n == 1) {
        for (int64_t p = first; p <= last; ++p)
            std::memcpy(output + size_t(p - first) * size_t(outStride), low, w * sizeof(float));
        return;
    }
    const int64_t lowBase = std::max<int64_t>(0, ceilDiv2(int64_t(first) - 3));
    const int64_t highBase = std::max<int64_t>(0, ceilDiv2(int64_t(first) - 5));
    const int64_t sL = ceilDiv2(int64_t(first) - 3), sH = floorDiv2(int64_t(last) + 3);
    const int64_t dL = ceilDiv2(int64_t(first) - 5), dH = floorDiv2(int64_t(last) + 3);

    thread_local std::vector<float> scratch;
    const size_t sRows = size_t(sH - sL + 1), dRows = size_t(dH - dL + 1);
    if (scratch.size() < (sRows + dRows) * w)
        scratch.resize((sRows + dRows) * w);
    float* const sBuf = scratch.data();
    float* const dBuf = scratch.data() + sRows * w;
    auto s = [&](int64_t i) { return sBuf + size_t(i - sL) * w; };
    auto d = [&](int64_t i) { return dBuf + size_t(i - dL) * w; };

    // The child rows each sample row of the extended line comes from (mirrored beyond the
    // ends); the first step that changes a row reads it there, so no row is copied in.
    auto lowRow = [&](int64_t i) {
        const int64_t q = 2 * i;
        return low + size_t(((q >= 0 && q < n) ? q : mirror(q, n)) / 2 - lowBase) * size_t(lowStride);
    };
    auto highRow = [&](int64_t i) {
        const int64_t q = 2 * i + 1;
        return high + size_t((((q >= 0 && q < n) ? q : mirror(q, n)) - 1) / 2 - highBase) * size_t(highStride);
    };

    const int64_t a1 = std::max(sL, dL + 1), b1 = std::min(sH, dH);
    for (int64_t i = a1; i <= b1; ++i) {
        float* __restrict t = s(i);
        const float* __restrict o = lowRow(i);
        const float* __restrict u = highRow(i - 1);
        const float* __restrict v = highRow(i);
        for (size_t x = 0; x < w; ++x)
            t[x] = float(double(o[x]) - double(kDelta) * (double(u[x]) + double(v[x])));
    }
    const int64_t a2 = std::max(dL, a1), b2 = std::min(dH, b1 - 1);
    for (int64_t i = a2; i <= b2; ++i) {
        float* __restrict t = d(i);
        const float* __restrict o = highRow(i);
        const float* __restrict u = s(i);
        const float* __restrict v = s(i + 1);
        for (size_t x = 0; x < w; ++x)
            t[x] = float(double(o[x]) - double(kGamma) * (double(u[x]) + double(v[x])));
    }
    const int64_t a3 = std::max(a1, a2 + 1), b3 = std::min(b1, b2);
    for (int64_t i = a3; i <= b3; ++i) {
        float* __restrict t = s(i);
        const float* __restrict u = d(i - 1);
        const float* __restrict v = d(i);
        for (size_t x = 0; x < w; ++x)
            t[x] = float(double(t[x]) + double(kBeta) * (double(u[x]) + double(v[x])));
    }
    const int64_t a4 = std::max(a2, a3), b4 = std::min(b2, b3 - 1);
    for (int64_t i = a4; i <= b4; ++i) {
        float* __restrict t = d(i);
        const float* __restrict u = s(i);
        const float* __restrict v = s(i + 1);
        for (size_t x = 0; x < w; ++x)
            t[x] = float(double(t[x]) + double(kAlpha) * (double(u[x]) + double(v[x])));
    }

    for (int64_t p = first; p <= last; ++p)
        std::memcpy(output + size_t(p - first) * size_t(outStride), (p & 1) ? d((p - 1) / 2) : s(p / 2),
                    w * sizeof(float));
}
