#pragma once
// The plane reader as the plane store and the plane-position tables see it: one reader knows one
// layout of plane data and does three jobs for them: scan all plane headers once at set-up, read
// all planes of one subblock, and walk from a known subblock start to a later subblock of the same
// row (for partial tables).

#include <cstdint>
#include <memory>
#include <new>

#include "core/SCUtilException.h"
#include "sid/mg3/MG3PlaneTypes.h"

class MG3FilePlaneStore;

// The last subblock start a partial table found through one reader; owned by that reader, so
// clients never share it.
struct MG3PartialLastHit {
    bool valid = false;
    uint8_t subband = 0;
    uint32_t subblock = 0;
    uint16_t band = 0;
    uint8_t plane = 0;
    uint32_t row = 0;
    uint32_t column = 0;
    uint64_t headerPosition = 0;
    uint64_t dataPosition = 0;
};

class MG3PlaneReader {
public:
    virtual ~MG3PlaneReader() = default;
    MG3PlaneReader(const MG3PlaneReader&) = delete;
    MG3PlaneReader& operator=(const MG3PlaneReader&) = delete;

    // Fills the records of one subblock (numBands x planesPerBand, band-major) from its first
    // present plane, named by start (subblock, subband, band, plane) at position. Records of
    // absent slots stay cleared.
    [[nodiscard]] virtual SCStatus readSubblockPlanes(const MG3PlanePosition& position, const MG3PlaneDesc& start,
                                                      MG3PlaneRecord* records) = 0;
    // Walks every plane header of the image once from dataStart and passes the position of
    // every present plane to store.insertPlane. 2001 when the headers do not account for exactly
    // planes x bands x subblocks slots.
    [[nodiscard]] virtual SCStatus scanForPlanes(MG3FilePlaneStore& store, uint64_t dataStart) = 0;
    // From a subblock start (start at headerPosition and dataPosition), walks the headers to the
    // first slot of subblock target of the same subband row. result and the positions are the
    // target's start; all three are zero when the target cannot be reached in the row or has no
    // slot of its own. 2015 for layouts that have no such walk.
    [[nodiscard]] virtual SCStatus findSubblockStart(const MG3PlaneDesc& start, uint64_t headerPosition,
                                                     uint64_t dataPosition, uint32_t target, MG3PlaneDesc& result,
                                                     uint64_t& resultHeaderPosition,
                                                     uint64_t& resultDataPosition) = 0;

    // The partial table's last hit for this reader, made (invalid) on first use; null when memory
    // is short.
    MG3PartialLastHit* getLastHit()
    {
        if (!m_lastHit)
            m_lastHit.reset(new (std::nothrow) MG3PartialLastHit());
        return m_lastHit.get();
    }

protected:
    MG3PlaneReader() = default;

private:
    std::unique_ptr<MG3PartialLastHit> m_lastHit;
};
