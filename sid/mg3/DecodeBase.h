#pragma once
// The coefficient side of an MG3 decode: it fetches a subblock's coded planes from the plane
// store client, decodes them into band buffers, and keeps the per-subband strip cache that the
// wavelet decoder pulls subband rows from. One DecodeBase serves one image for the life of its
// decoder tool; the strip cache lives for one decode (dropCache at its end).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCIRect.h"
#include "core/SCUtilException.h"
#include "sid/mg3/MG3PlaneTypes.h"
#include "sid/mg3/SubblockDecode.h"

class MG3ImageInfo;
class MG3PlaneStoreClient;
class SubbandStripCache;

class DecodeBase {
public:
    // The most memory one subblock's or one strip's working buffers may take. A header may
    // declare subblocks of up to 65534 coefficients a side and 65535 bands, which no real image
    // uses; such a decode fails with 2012 instead of trying to allocate gigabytes.
    static constexpr uint64_t kMaxWorkingBytes = uint64_t(1) << 30;

    // Neither is owned; both must outlive the DecodeBase. The image information must describe
    // 32 planes per band (MG3ImageInfo refuses any other count).
    DecodeBase(const MG3ImageInfo* info, MG3PlaneStoreClient* client);
    virtual ~DecodeBase();
    DecodeBase(const DecodeBase&) = delete;
    DecodeBase& operator=(const DecodeBase&) = delete;

    const MG3ImageInfo& getImageInfo() const { return *m_info; }
    uint16_t getSubblockSize() const;

    // out[b] points at column x0 of `row` of band b of the subband (see SubbandStripCache);
    // rowCount is the number of consecutive rows the caller reads (1 or 2, within one strip).
    // 2009 for a subband, row or column range outside the subband; 2012 when the cache cannot
    // be made.
    [[nodiscard]] SCStatus getSubbandRows(int32_t** out, int32_t rowCount, uint8_t subband, uint32_t row,
                                          int32_t x0, int32_t x1);
    // Forgets every cached strip.
    void dropCache();

    // Every subblock of the subband that meets region, decoded into bandBuffers (whose (0, 0) is
    // region's upper-left corner, rows `stride` apart). The first failing status is returned.
    [[nodiscard]] SCStatus decodeRegion(uint8_t subband, int32_t* const* bandBuffers, int32_t stride,
                                        const SCIRect& region);
    // decodeRegion with the stride of region's width.
    [[nodiscard]] SCStatus decodeSubbandRegion(int32_t* const* bandBuffers, uint8_t subband, const SCIRect& region);
    // The part of one subblock that lies in region. A subblock that does not meet region is not
    // fetched. 2012 when memory is short; the client's status otherwise.
    [[nodiscard]] SCStatus decodeSubblock(uint8_t subband, uint32_t subblock, int32_t* const* bandBuffers,
                                          const SCIRect& region, int32_t stride, SubblockDecode& decoder);

private:
    const MG3ImageInfo* m_info;
    MG3PlaneStoreClient* m_client;
    std::unique_ptr<SubbandStripCache> m_cache;
    SubblockDecode m_decoder;
    std::unique_ptr<MG3PlaneRecord[]> m_records;
    std::vector<int32_t*> m_pointers;
    std::vector<int32_t> m_temp;
};
