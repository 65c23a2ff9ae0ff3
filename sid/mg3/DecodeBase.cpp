/*
 * Decodes the coefficients of a subband region one subblock at a time. decodeRegion turns the
 * region into a range of subblock rows and columns; decodeSubblock fetches each one's planes from
 * the client and decodes them straight into the caller's buffers, or through m_temp when only part
 * of the subblock is wanted. Successive calls share the records, pointers and temporary buffer, so
 * one DecodeBase cannot run two decodes at once.
 */
#include "sid/mg3/DecodeBase.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3PlaneStoreClient.h"
#include "sid/mg3/MG3Status.h"
#include "sid/mg3/MG3SubblockGeometry.h"
#include "sid/mg3/SubbandStripCache.h"

DecodeBase::DecodeBase(const MG3ImageInfo* info, MG3PlaneStoreClient* client) : m_info(info), m_client(client) {}

// Defined here because destroying m_cache needs the complete SubbandStripCache, which the header
// only declares.
DecodeBase::~DecodeBase() = default;

uint16_t DecodeBase::getSubblockSize() const { return m_info->getSubblockSize(); }

SCStatus DecodeBase::getSubbandRows(int32_t** out, int32_t rowCount, uint8_t subband, uint32_t row, int32_t x0,
                                    int32_t x1)
{
    (void)rowCount;
    if (!m_cache) {
        try {
            m_cache.reset(new SubbandStripCache(*m_info));
        } catch (const std::bad_alloc&) {
            return MG3_STATUS_OUT_OF_MEMORY;
        }
    }
    return m_cache->getSubbandRows(*this, out, subband, row, x0, x1);
}

void DecodeBase::dropCache() { m_cache.reset(); }

SCStatus DecodeBase::decodeSubbandRegion(int32_t* const* bandBuffers, uint8_t subband, const SCIRect& region)
{
    return decodeRegion(subband, bandBuffers, int32_t(region.getNumCols()), region);
}

SCStatus DecodeBase::decodeRegion(uint8_t subband, int32_t* const* bandBuffers, int32_t stride, const SCIRect& region)
{
    if (subband >= m_info->getNumSubbands() || isRectEmpty(region) || region.x0 < 0 || region.y0 < 0)
        return MG3_STATUS_BAD_ARGUMENT;
    const MG3SubbandInfo& sb = m_info->getSubband(subband);
    const uint32_t S = m_info->getSubblockSize();
    // x1 and y1 are inclusive. With S = 64, rows 70 to 130 touch subblock rows 1 and 2; the
    // minimum cuts off a region that runs past the subband.
    const uint32_t r0 = uint32_t(region.y0) / S, r1 = std::min<uint32_t>(uint32_t(region.y1) / S, sb.rows - 1u);
    const uint32_t c0 = uint32_t(region.x0) / S, c1 = std::min<uint32_t>(uint32_t(region.x1) / S, sb.columns - 1u);
    // This must come before the loops: with no rows, sb.rows - 1u has wrapped and limits nothing.
    if (sb.rows == 0 || sb.columns == 0)
        return SC_STATUS_SUCCESS;
    for (uint32_t r = r0; r <= r1; ++r)
        for (uint32_t c = c0; c <= c1; ++c) {
            const SCStatus st =
                decodeSubblock(subband, m_info->getSubblockIndex(subband, r, c), bandBuffers, region, stride, m_decoder);
            if (st != SC_STATUS_SUCCESS)
                return st;
        }
    return SC_STATUS_SUCCESS;
}

SCStatus DecodeBase::decodeSubblock(uint8_t subband, uint32_t subblock, int32_t* const* bandBuffers,
                                    const SCIRect& region, int32_t stride, SubblockDecode& decoder)
{
    SCIRect rect;
    if (!m_info->getSubblockRect(subband, subblock, rect))
        return MG3_STATUS_BAD_ARGUMENT;
    SCIRect isect = intersectRects(rect, region);
    if (isRectEmpty(isect))
        return SC_STATUS_SUCCESS;

    const uint16_t bands = m_info->getNumBands();
    {
        // The sizes are worked out in 64 bits before the buffers are allocated or planes fetched.
        // One band of 32768 by 32768 coefficients needs 2^32 bytes for temp alone, over the 2^30
        // limit.
        const uint64_t w = uint64_t(rect.getNumCols()), h = uint64_t(rect.getNumRows());
        const uint64_t words = uint64_t(Subblock::wordBlocksFor(bands)) * (w + 4) * (h + 4) * sizeof(uint32_t);
        const uint64_t temp = uint64_t(bands) * w * h * sizeof(int32_t);
        if (words + temp > kMaxWorkingBytes)
            return MG3_STATUS_OUT_OF_MEMORY;
    }
    const size_t recordCount = size_t(bands) * Subblock::kPlanesPerBand;
    try {
        if (!m_records)
            m_records.reset(new MG3PlaneRecord[recordCount]);
        m_pointers.resize(bands);
    } catch (const std::bad_alloc&) {
        return MG3_STATUS_OUT_OF_MEMORY;
    }
    clearPlaneRecords(m_records.get(), uint32_t(recordCount));
    SCStatus st = m_client->getPlanes(subband, subblock, m_records.get());
    if (st != SC_STATUS_SUCCESS) {
        // The client may have filled some records before it failed, so they are cleared on this
        // path too.
        clearPlaneRecords(m_records.get(), uint32_t(recordCount));
        return st;
    }

    decoder.reset(SubblockGeometry(*m_info, subband, subblock));
    const int64_t w = rect.getNumCols(), h = rect.getNumRows();
    const bool inside = isect.x0 == rect.x0 && isect.y0 == rect.y0 && isect.x1 == rect.x1 && isect.y1 == rect.y1;
    if (inside) {
        // The whole subblock lies in the region, so it is decoded in place. A subblock at (64, 64)
        // in a region that starts at (0, 0) with stride 256 begins at offset 64 * 256 + 64 =
        // 16448.
        for (uint16_t b = 0; b < bands; ++b)
            m_pointers[b] = bandBuffers[b] + ptrdiff_t(rect.y0 - region.y0) * stride + (rect.x0 - region.x0);
        decoder.decode(m_records.get(), m_pointers.data(), stride);
    } else {
        try {
            const size_t need = size_t(bands) * size_t(w) * size_t(h);
            // The buffer grows when needed and is then reused. Bands follow one another in it: for
            // 64 by 64 coefficients, band 2 starts at element 8192.
            if (m_temp.size() < need)
                m_temp.resize(need);
        } catch (const std::bad_alloc&) {
            clearPlaneRecords(m_records.get(), uint32_t(recordCount));
            return MG3_STATUS_OUT_OF_MEMORY;
        }
        for (uint16_t b = 0; b < bands; ++b)
            m_pointers[b] = m_temp.data() + size_t(b) * size_t(w) * size_t(h);
        decoder.decode(m_records.get(), m_pointers.data(), int32_t(w));
        // The copy has two origins: the target counts from region with rows stride apart, the
        // source from rect with rows w apart.
        const size_t rowBytes = sizeof(int32_t) * size_t(isect.getNumCols());
        for (uint16_t b = 0; b < bands; ++b)
            for (int32_t y = isect.y0; y <= isect.y1; ++y)
                std::memcpy(bandBuffers[b] + ptrdiff_t(y - region.y0) * stride + (isect.x0 - region.x0),
                            m_pointers[b] + ptrdiff_t(y - rect.y0) * w + (isect.x0 - rect.x0), rowBytes);
    }
    clearPlaneRecords(m_records.get(), uint32_t(recordCount));
    return st;
}
