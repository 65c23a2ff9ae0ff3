#pragma once
// The decoder's view of the plane store: all coded planes of one subblock at a time.

#include "core/SCUtilException.h"
#include "sid/mg3/MG3PlaneTypes.h"

#include <cstdint>

class MG3ImageInfo;
class MG3PlaneStore;

// A plane-store client hands the decoder the coded planes of one subblock of one subband. Each
// client has its own plane reader (and its own stream), so clients never share a file position;
// the plane-position table behind them is shared and read-only. A client refers to its store
// and the store's image information without owning them: it must be destroyed before the plane
// source that made it.
class MG3PlaneStoreClient {
public:
    MG3PlaneStoreClient(MG3PlaneStore* store, const MG3ImageInfo* imageInfo)
        : m_store(store), m_imageInfo(imageInfo) {}
    virtual ~MG3PlaneStoreClient() = default;
    MG3PlaneStoreClient(const MG3PlaneStoreClient&) = delete;
    MG3PlaneStoreClient& operator=(const MG3PlaneStoreClient&) = delete;

    // True when some subblock from firstSubblock to lastSubblock (inclusive) of the subband has
    // coded planes, or when that cannot be told without an error; false when first > last.
    virtual bool hasPlanes(uint8_t subband, uint32_t firstSubblock, uint32_t lastSubblock) = 0;

    // True when the planes behind the client may change between decodes, so that a decoder
    // must drop the coefficients it has cached. The file-backed client answers false.
    virtual bool planesMayChange() { return false; }

    // Fills records (numBands x planesPerBand of them, band-major) with the planes of one
    // subblock; records of absent planes are left cleared. A subblock without coded planes gives
    // 0 with every record cleared. Returns the status of the lookup and of the reads.
    [[nodiscard]] virtual SCStatus getSubblockPlanes(uint8_t subband, uint32_t subblock,
                                                     MG3PlaneRecord* records) = 0;

    // The decoder's entry: the planes of one subblock (see getSubblockPlanes).
    [[nodiscard]] SCStatus getPlanes(uint8_t subband, uint32_t subblock, MG3PlaneRecord* records)
    {
        return getSubblockPlanes(subband, subblock, records);
    }

    MG3PlaneStore* getStore() const { return m_store; }
    const MG3ImageInfo* getImageInfo() const { return m_imageInfo; }

private:
    MG3PlaneStore* m_store;
    const MG3ImageInfo* m_imageInfo;
};
