#pragma once
// The iterator over the plane slots of an image in stored order: subblocks in the planeset's
// subblock order, within a subblock band 0 to numBands - 1, within a band plane 0 to
// planesPerBand - 1 (plane fastest). Every plane scan walks it.

#include <cstdint>
#include <memory>

#include "sid/mg3/MG3PlaneTypes.h"
#include "sid/mg3/MG3SubblockIter.h"

class MG3ImageInfo;

class MG3PlaneDescIter {
public:
    MG3PlaneDescIter();
    ~MG3PlaneDescIter();
    MG3PlaneDescIter(const MG3PlaneDescIter&) = delete;
    MG3PlaneDescIter& operator=(const MG3PlaneDescIter&) = delete;

    // Binds to an image (not owned) in the order of the ordering byte. False when the byte names
    // no order (only 1 and 5 do), the order cannot be made, or the image has no planes.
    [[nodiscard]] bool init(const MG3ImageInfo& info, uint8_t ordering);
    // The first slot.
    void reset();
    // The next slot.
    void next()
    {
        if (m_desc.plane + 1 < m_planesPerBand && !atEnd())
            ++m_desc.plane;
        else
            nextBandOrSubblock();
    }
    // n slots on, crossing bands and subblocks; past the last slot the iterator is at its end.
    void advance(uint64_t n);
    // True past the last slot (some field of the descriptor is its "none" value).
    bool atEnd() const
    {
        return m_desc.subband == MG3PlaneDesc::kAnySubband || m_desc.subblock == MG3PlaneDesc::kAnySubblock ||
               m_desc.band == MG3PlaneDesc::kAnyBand || m_desc.plane == MG3PlaneDesc::kAnyPlane;
    }
    // The current slot; at the end its subblock and subband are "none".
    const MG3PlaneDesc& current() const { return m_desc; }

private:
    void takeSubblock();
    // next() at the band's last plane or at the end.
    void nextBandOrSubblock();
    void moveSubblocks(uint64_t n);

    std::unique_ptr<MG3SubblockIter> m_subblocks;
    uint16_t m_numBands = 0;
    uint8_t m_planesPerBand = 0;
    MG3PlaneDesc m_desc;
};
