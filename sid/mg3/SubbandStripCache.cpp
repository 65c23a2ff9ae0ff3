/*
 * Answers row requests from one cached strip per subband and decodes a whole subblock row when the
 * strip does not fit the request. On a refill the coefficients go through the colour transform
 * before the strip counts as valid; then, hit or miss, the output pointers are set into the
 * strip's own storage. The band pointer array is scratch shared by all subbands, so calls on one
 * cache must not overlap.
 */
#include "sid/mg3/SubbandStripCache.h"

#include <algorithm>
#include <new>

#include "sid/mg3/DecodeBase.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3Status.h"

SubbandStripCache::SubbandStripCache(const MG3ImageInfo& info)
    : m_info(info),
      m_colorTransform(info),
      m_subblockSize(info.getSubblockSize()),
      m_numBands(info.getNumBands()),
      m_strips(info.getNumSubbands()),
      m_bandPointers(info.getNumBands())
{
}

SCStatus SubbandStripCache::getSubbandRows(DecodeBase& base, int32_t** out, uint8_t subband, uint32_t row,
                                           int32_t x0, int32_t x1)
{
    if (subband >= m_info.getNumSubbands())
        return MG3_STATUS_BAD_ARGUMENT;
    const MG3SubbandInfo& sb = m_info.getSubband(subband);
    if (row >= sb.height || x0 < 0 || x0 > x1 || uint32_t(x1) >= sb.width)
        return MG3_STATUS_BAD_ARGUMENT;

    SubbandStrip& strip = m_strips[subband];
    const int64_t cols = int64_t(x1) - x0 + 1;
    const bool sameColumns = strip.valid && strip.x0 == x0 && strip.x1 == x1;
    if (!sameColumns || int64_t(row) < strip.y0 || int64_t(row) > strip.y1) {
        const uint32_t S = m_subblockSize;
        // With S = 64 and a subband 150 rows high, row 130 gives top 128 and bottom 149, the last
        // strip being cut short.
        const uint32_t top = row - row % S;
        const uint32_t bottom = std::min<uint32_t>(top + S, sb.height) - 1;
        const uint64_t need64 = uint64_t(m_numBands) * (bottom - top + 1) * uint64_t(cols);
        // The size is worked out in 64 bits and checked before it is narrowed to size_t.
        if (need64 * sizeof(int32_t) > DecodeBase::kMaxWorkingBytes)
            return MG3_STATUS_OUT_OF_MEMORY;
        const size_t need = size_t(need64);
        // Cleared before the bounds and data change and set again only at the end, so after a
        // failure the next request refills the strip.
        strip.valid = false;
        try {
            if (strip.data.size() < need)
                strip.data.resize(need);
        } catch (const std::bad_alloc&) {
            return MG3_STATUS_OUT_OF_MEMORY;
        }
        strip.x0 = x0;
        strip.x1 = x1;
        strip.y0 = int32_t(top);
        strip.y1 = int32_t(bottom);
        const size_t plane = size_t(bottom - top + 1) * size_t(cols);
        for (uint16_t b = 0; b < m_numBands; ++b)
            m_bandPointers[b] = strip.data.data() + b * plane;
        SCIRect region;
        region.x0 = x0;
        region.x1 = x1;
        region.y0 = int32_t(top);
        region.y1 = int32_t(bottom);
        const SCStatus st = base.decodeSubbandRegion(m_bandPointers.data(), subband, region);
        if (st != SC_STATUS_SUCCESS)
            return st;
        // This runs once per fill; a hit skips the block, so no coefficient is transformed twice.
        if (m_colorTransform.isActive())
            m_colorTransform.apply(m_bandPointers.data(), int64_t(plane));
        strip.valid = true;
    }
    // Taken from the strip's bounds, as the data vector may be larger than the current strip. With
    // 100 columns and y0 = 128, row 130 starts 200 samples into each band's plane.
    const size_t plane = size_t(strip.y1 - strip.y0 + 1) * size_t(cols);
    const size_t offset = size_t(int64_t(row) - strip.y0) * size_t(cols);
    for (uint16_t b = 0; b < m_numBands; ++b)
        out[b] = strip.data.data() + b * plane + offset;
    return SC_STATUS_SUCCESS;
}
