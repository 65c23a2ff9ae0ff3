#include "sid/mg3/MG3ColorTransform.h"

#include <algorithm>

#include "sid/mg3/MG3ImageInfo.h"
#include "sid/SIDVectorClones.h"

namespace {

// floor((v + 8192) / 16384), exact for every product the transforms form in T.
template <typename T>
inline __attribute__((always_inline)) T roundFix14(T v) noexcept
{
    return (v + 8192) >> 14;
}

inline int32_t wrap32(int64_t v) noexcept { return int32_t(uint32_t(uint64_t(v))); }

// The transforms in the arithmetic of T, forced inline into the sample loops below. int64_t
// holds every value they form from 32-bit samples; int32_t serves the samples within the small
// bound further down. Results wrap to 32 bits only when stored.
template <typename T>
inline __attribute__((always_inline)) void transform10In(int32_t& band0, int32_t& band1, int32_t& band2) noexcept
{
    const T x1 = band1;
    const T t0 = T(band0) - x1;
    const T t2 = T(band2) - x1;
    const T y = x1 + roundFix14<T>(24279 * t2 - 11469 * t0);
    const T d = t0 + roundFix14<T>(-22640 * t2);
    const T t2b = t2 + roundFix14<T>(19309 * d);
    band0 = wrap32(d + y);
    band1 = wrap32(t2b);
    band2 = wrap32(y + roundFix14<T>(19637 * t2b) - (d + y));
}

template <typename T>
inline __attribute__((always_inline)) void transform4In(int32_t& band0, int32_t& band1, int32_t& band2) noexcept
{
    const T y0 = band0, y1 = band1, y2 = band2;
    const T y = y2 + y0 - roundFix14<T>(19637 * y1);
    const T t = y1 - roundFix14<T>(19309 * (y0 - y));
    const T u = y0 - y - roundFix14<T>(-22640 * t);
    const T yb = y - roundFix14<T>(24279 * t - 11469 * u);
    band0 = wrap32(u + yb);
    band1 = wrap32(yb);
    band2 = wrap32(t + yb);
}

inline __attribute__((always_inline)) void transform10Body(int32_t& band0, int32_t& band1, int32_t& band2) noexcept
{
    transform10In<int64_t>(band0, band1, band2);
}

inline __attribute__((always_inline)) void transform4Body(int32_t& band0, int32_t& band1, int32_t& band2) noexcept
{
    if ((band0 | band1 | band2) == 0)
        return;
    transform4In<int64_t>(band0, band1, band2);
}

}  // namespace

uint8_t inverseColorTransformCode(uint8_t code) noexcept
{
    switch (code) {
    case 1: return 1;
    case 4: return 10;
    case 7: return 13;
    case 10: return 4;
    case 13: return 7;
    default: return 254;
    }
}

bool isKnownColorTransformCode(uint8_t code) noexcept { return inverseColorTransformCode(code) != 254; }

void colorTransform10(int32_t& band0, int32_t& band1, int32_t& band2) noexcept { transform10Body(band0, band1, band2); }

void colorTransform4(int32_t& band0, int32_t& band1, int32_t& band2) noexcept { transform4Body(band0, band1, band2); }

namespace {

// The loop over the samples, one instance per transform, so that the transform is inlined rather
// than called through a pointer for every sample.
template <void (*kTransform)(int32_t&, int32_t&, int32_t&) noexcept>
void transformSamples(int32_t* b0, int32_t* b1, int32_t* b2, int32_t step, int64_t count) noexcept
{
    for (int64_t k = 0, i = 0; k < count; ++k, i += step)
        kTransform(b0[i], b1[i], b2[i]);
}

// The transforms in 32-bit arithmetic (transform10In<int32_t>, transform4In<int32_t>) serve
// samples within -8192..8191, so that the loops vectorise. Every intermediate is, to within the
// roundings, a linear form of the inputs whose coefficients' magnitudes sum to at most 2.77
// (colorTransform10: t0 and t2 2, d 2.76, t2' 2.36; colorTransform4: y0 - y 2.20, t 1.59, u 1.26),
// so every multiplied operand stays below 23000, every product sum below 6e8, and the results
// equal the 64-bit ones exactly. (0, 0, 0) maps to (0, 0, 0) here without the shortcut of the
// 64-bit form.
constexpr uint32_t kSmallBound = 8192;

// Contiguous samples in runs of kRun: a run whose samples all lie within -kBound..kBound - 1
// takes the narrow loop, any other the 64-bit one. Wavelet coefficients of 8- to 12-bit images
// are nearly all that small.
template <void (*kTransform)(int32_t&, int32_t&, int32_t&) noexcept,
          void (*kSmallTransform)(int32_t&, int32_t&, int32_t&) noexcept, uint32_t kBound>
inline __attribute__((always_inline)) void transformContiguous(int32_t* b0, int32_t* b1, int32_t* b2,
                                                               int64_t count) noexcept
{
    static_assert((kBound & (kBound - 1)) == 0, "the bound is a power of two");
    constexpr int64_t kRun = 256;
    for (int64_t start = 0; start < count; start += kRun) {
        const int32_t n = int32_t(std::min(kRun, count - start));
        int32_t* p0 = b0 + start;
        int32_t* p1 = b1 + start;
        int32_t* p2 = b2 + start;
        // v + kBound as unsigned lies below 2 kBound exactly for v in the bound; the bits of
        // all of them together show whether any lies outside.
        uint32_t bits = 0;
        for (int32_t k = 0; k < n; ++k)
            bits |= (uint32_t(p0[k]) + kBound) | (uint32_t(p1[k]) + kBound) | (uint32_t(p2[k]) + kBound);
        if (bits < 2 * kBound) {
            for (int32_t k = 0; k < n; ++k)
                kSmallTransform(p0[k], p1[k], p2[k]);
        } else {
            for (int32_t k = 0; k < n; ++k)
                kTransform(p0[k], p1[k], p2[k]);
        }
    }
}

// One function per transform for the vector clones (the loops above are inlined into each).
SID_VECTOR_CLONES
void transform4Contiguous(int32_t* b0, int32_t* b1, int32_t* b2, int64_t count) noexcept
{
    transformContiguous<transform4Body, transform4In<int32_t>, kSmallBound>(b0, b1, b2, count);
}

SID_VECTOR_CLONES
void transform10Contiguous(int32_t* b0, int32_t* b1, int32_t* b2, int64_t count) noexcept
{
    transformContiguous<transform10Body, transform10In<int32_t>, kSmallBound>(b0, b1, b2, count);
}

}  // namespace

void applyColorTransform(uint8_t code, int32_t* const* bands, uint16_t bandCount, int32_t step,
                         int64_t count) noexcept
{
    if (bandCount < 3 || count <= 0)
        return;
    switch (code) {
    case 4:
    case 7:
        if (step == 1)
            transform4Contiguous(bands[0], bands[1], bands[2], count);
        else
            transformSamples<transform4Body>(bands[0], bands[1], bands[2], step, count);
        break;
    case 10:
    case 13:
        if (step == 1)
            transform10Contiguous(bands[0], bands[1], bands[2], count);
        else
            transformSamples<transform10Body>(bands[0], bands[1], bands[2], step, count);
        break;
    default: return;
    }
}

MG3ColorTransform::MG3ColorTransform(uint8_t imageCode, uint16_t bandCount) noexcept
    : m_code(1), m_bandCount(bandCount), m_active(imageCode != 1)
{
    if (m_active)
        m_code = inverseColorTransformCode(imageCode);
}

MG3ColorTransform::MG3ColorTransform(const MG3ImageInfo& info) noexcept
    : MG3ColorTransform(info.getColorTransform(), info.getNumBands())
{
}
