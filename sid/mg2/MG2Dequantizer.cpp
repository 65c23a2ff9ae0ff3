#include "sid/mg2/MG2Dequantizer.h"

#include <array>
#include <cstring>

namespace {

// The dither pattern: a full-period 32-bit linear congruential sequence, its top 24 bits mapped
// onto [-0.25, 0.25). Made at compile time so that the table is constant data that never
// changes between builds (decoded pixels depend on it).
constexpr std::array<float, 128 * 128> makeDitherTable()
{
    std::array<float, 128 * 128> t{};
    uint32_t x = 0x2545F491u;
    for (size_t i = 0; i < t.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        t[i] = float(double(x >> 8) / 16777216.0 * 0.5 - 0.25);
    }
    return t;
}

constexpr double kBias = double(0.44f);

inline float dequantizeOne(int32_t q, double step, double half) noexcept
{
    if (q == 0)
        return 0.0f;
    if (q > 0)
        return float(half + step * (double(q) - kBias));
    return float(step * (double(q) + kBias) - half);
}

}  // namespace

constexpr std::array<float, 128 * 128> mg2DitherTable = makeDitherTable();

MG2Dequantizer::MG2Dequantizer(const SCIRect& rect, const uint8_t* ditherOffsets) noexcept
    : m_rect(rect), m_dither(ditherOffsets),
      m_numSamples(isRectEmpty(rect) ? 0 : size_t(rect.getNumCols()) * size_t(rect.getNumRows()))
{
}

void MG2Dequantizer::dequantize(float* output, const int32_t* input, float step) const noexcept
{
    if (step == 0.0f) {
        for (size_t i = 0; i < m_numSamples; ++i)
            output[i] = 0.0f;
        return;
    }
    const float half = step * 0.5f;
    const double dStep = step, dHalf = half;
    // Small magnitudes, the bulk of any band, from a table made for this step.
    float table[91];
    for (int32_t q = -45; q <= 45; ++q)
        table[q + 45] = dequantizeOne(q, dStep, dHalf);
    for (size_t i = 0; i < m_numSamples; ++i) {
        int32_t q = input[i];
        float v = (q >= -45 && q <= 45) ? table[q + 45] : dequantizeOne(q, dStep, dHalf);
        std::memcpy(&output[i], &v, sizeof v);  // output may alias input
    }
    if (!m_dither)
        return;
    const double minusStep = -dStep;
    const size_t width = size_t(m_rect.getNumCols());
    const size_t height = size_t(m_rect.getNumRows());
    for (size_t r = 0; r < height; ++r) {
        const float* ditherRow = &mg2DitherTable[size_t((int64_t(m_rect.y0) + r + m_dither[1]) & 127) * 128];
        float* out = output + r * width;
        uint32_t c = uint32_t((int64_t(m_rect.x0) + m_dither[0]) & 127);
        for (size_t x = 0; x < width; ++x, c = (c + 1) & 127)
            out[x] = float(double(out[x]) + minusStep * double(ditherRow[c]));
    }
}
