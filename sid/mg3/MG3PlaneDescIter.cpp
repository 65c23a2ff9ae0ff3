/*
 * Walks an image's plane slots like a counter with three digits: plane turns fastest, then band,
 * and a subblock iterator supplies the slowest. m_desc caches the current slot and is refreshed
 * after each subblock move. init only binds the image, so reset must follow it to set the first
 * slot.
 */
#include "sid/mg3/MG3PlaneDescIter.h"

#include "sid/mg3/MG3ImageInfo.h"

MG3PlaneDescIter::MG3PlaneDescIter() = default;
MG3PlaneDescIter::~MG3PlaneDescIter() = default;

bool MG3PlaneDescIter::init(const MG3ImageInfo& info, uint8_t ordering)
{
    m_subblocks.reset(createSubblockIter(ordering));
    m_desc = MG3PlaneDesc();
    if (!m_subblocks || !m_subblocks->init(&info) || info.getNumBands() == 0 || info.getPlanesPerBand() == 0) {
        // Dropping the iterator makes a later reset do nothing after a failed init.
        m_subblocks.reset();
        return false;
    }
    m_numBands = info.getNumBands();
    m_planesPerBand = info.getPlanesPerBand();
    return true;
}

void MG3PlaneDescIter::takeSubblock()
{
    m_desc.subblock = m_subblocks->getSubblock();
    m_desc.subband = m_subblocks->getSubband();
}

void MG3PlaneDescIter::reset()
{
    if (!m_subblocks)
        return;
    m_subblocks->reset();
    takeSubblock();
    m_desc.band = 0;
    m_desc.plane = 0;
}

void MG3PlaneDescIter::moveSubblocks(uint64_t n)
{
    m_subblocks->advance(n);
    takeSubblock();
}

void MG3PlaneDescIter::nextBandOrSubblock()
{
    if (atEnd())
        return;
    if (m_desc.plane + 1 < m_planesPerBand) {
        ++m_desc.plane;
    } else if (m_desc.band + 1 < m_numBands) {
        m_desc.plane = 0;
        ++m_desc.band;
    } else {
        moveSubblocks(1);
        // Past the end band and plane keep their values; the subblock and subband say "none".
        if (!atEnd()) {
            m_desc.band = 0;
            m_desc.plane = 0;
        }
    }
}

void MG3PlaneDescIter::advance(uint64_t n)
{
    if (atEnd())
        return;
    const uint64_t t = uint64_t(m_desc.plane) + n; // n < 2^63 in practice; wrap checked below
    if (t < n) {
        // The sum wrapped past 64 bits, so the target lies beyond the image; the largest possible
        // step drives the subblock iterator to its end.
        m_subblocks->advance(~uint64_t(0));
        takeSubblock();
        return;
    }
    // Division carries from plane to band to subblock. With 2 planes and 3 bands, 4 slots on from
    // band 2, plane 1: t = 5 gives plane 1 and q = 2, then u = 4 moves one subblock and gives band
    // 1.
    const uint8_t plane = uint8_t(t % m_planesPerBand);
    const uint64_t q = t / m_planesPerBand;
    uint16_t band = m_desc.band;
    if (q != 0) {
        const uint64_t u = uint64_t(m_desc.band) + q;
        if (u / m_numBands != 0)
            moveSubblocks(u / m_numBands);
        band = uint16_t(u % m_numBands);
    }
    if (!atEnd()) {
        m_desc.plane = plane;
        m_desc.band = band;
    }
}
