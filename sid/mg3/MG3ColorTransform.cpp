#include "sid/mg3/MG3ColorTransform.h"

#include "sid/mg3/MG3ImageInfo.h"

namespace {

// floor((v + 8192) / 16384), exact for every 64-bit product the transforms form.
inline int64_t roundFix14(int64_t v) noexcept { return (v + 8192) >> 14; }

inline int32_t wrap32(int64_t v) noexcept { return int32_t(uint32_t(uint64_t(v))); }

// The transforms themselves, forced inline into the sample loops below.
inline __attribute__((always_inline)) void transform10Body(int32_t& band0, int32_t& band1, int32_t& band2) noexcept
{
    const int64_t x1 = band1;
    const int64_t t0 = int64_t(band0) - x1;
    const int64_t t2 = int64_t(band2) - x1;
    const int64_t y = x1 + roundFix14(24279 * t2 - 11469 * t0);
    const int64_t d = t0 + roundFix14(-22640 * t2);
    const int64_t t2b = t2 + roundFix14(19309 * d);
    band0 = wrap32(d + y);
    band1 = wrap32(t2b);
    band2 = wrap32(y + roundFix14(19637 * t2b) - (d + y));
}

inline __attribute__((always_inline)) void transform4Body(int32_t& band0, int32_t& band1, int32_t& band2) noexcept
{
    if ((band0 | band1 | band2) == 0)
        return;
    const int64_t y0 = band0, y1 = band1, y2 = band2;
    const int64_t y = y2 + y0 - roundFix14(19637 * y1);
    const int64_t t = y1 - roundFix14(19309 * (y0 - y));
    const int64_t u = y0 - y - roundFix14(-22640 * t);
    const int64_t yb = y - roundFix14(24279 * t - 11469 * u);
    band0 = wrap32(u + yb);
    band1 = wrap32(yb);
    band2 = wrap32(t + yb);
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

}  // namespace

void applyColorTransform(uint8_t code, int32_t* const* bands, uint16_t bandCount, int32_t step,
                         int64_t count) noexcept
{
    if (bandCount < 3 || count <= 0)
        return;
    switch (code) {
    case 4:
    case 7: transformSamples<transform4Body>(bands[0], bands[1], bands[2], step, count); break;
    case 10:
    case 13: transformSamples<transform10Body>(bands[0], bands[1], bands[2], step, count); break;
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
