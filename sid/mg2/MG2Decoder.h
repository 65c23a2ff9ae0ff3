#pragma once
// The MG2 decoder: produces the pixels of one rectangle of an MG2 image at a decode level, strip
// by strip, through subband trees (see MG2Subband.h) whose leaves are decoded from the file and
// synthesised bottom-up, and converts the stored luminance-chrominance bands into the caller's
// samples.
//
// Consecutive strips need overlapping coefficient rows; the decoder keeps the next strip's tree
// and the rows the two share, so every coefficient row is decoded once per read, and tile
// decodes resume from saved entropy-decoder states. All failures come back as statuses (those of
// the file index, of block and tile decoding and of the trees; 8114 for an unexpected exception,
// 8 when memory is short).

#include <cstdint>
#include <memory>

#include "core/SCIRect.h"
#include "core/SCUtilException.h"
#include "sid/mg2/MG2TileDecoder.h"

class Array2D;
class MG2DBInfo;
class MG2Subband;
class SCIInterruptDelegate;
class SCISceneBuffer;

class MG2Decoder {
public:
    // index: the image's file index, which outlives the decoder. interrupt (not owned, may be
    // null) is polled around every tile and after every synthesised column.
    MG2Decoder(MG2DBInfo& index, SCIInterruptDelegate* interrupt) noexcept;
    virtual ~MG2Decoder();
    MG2Decoder(const MG2Decoder&) = delete;
    MG2Decoder& operator=(const MG2Decoder&) = delete;

    // No trees yet; returns 0.
    [[nodiscard]] SCStatus initialize() noexcept;
    // The delegate polled from now on (the reader passes its current one at every decode
    // begin, so a delegate replaced or destroyed since an earlier read is not called).
    void setInterruptDelegate(SCIInterruptDelegate* interrupt) noexcept { m_interrupt = interrupt; }

    // Starts a decode of rect (inclusive, full-image coordinates at absolute level `level`,
    // negative levels magnifying) in strips of stripHeight rows. The rectangle is clipped to the
    // image at the level; nothing left gives no strips. Drops the trees and saved tile states of
    // any earlier decode. 50003 for a strip height of 0.
    [[nodiscard]] SCStatus begin(const SCIRect& rect, int32_t level, uint32_t stripHeight) noexcept;
    // Decodes the next strip into the buffer's window (its upper-left sample is the strip's
    // first; the window must hold the strip's columns and rows and the image's bands, else
    // 50003). A strip past the last, or of an empty clipped rectangle, writes nothing and
    // returns 0. The index's stream is opened for the strip and closed after it. A failed strip
    // stays the next one, and drops the trees and tile states, so asking for it again decodes it
    // afresh.
    [[nodiscard]] SCStatus decodeStrip(SCISceneBuffer& buffer) noexcept;
    // Drops the trees and saved tile states; returns 0.
    [[nodiscard]] SCStatus end() noexcept;

    uint32_t getNumStrips() const noexcept { return m_numStrips; }
    uint32_t getStripsDone() const noexcept { return m_stripsDone; }
    const SCIRect& getClippedRect() const noexcept { return m_clipped; }
    // Saved tile states (for tests).
    size_t getTileCacheSize() const noexcept { return m_cache.size(); }

    // Writes width x height samples of planes (the bands of the strip's root node) into the
    // buffer's window by the number of bands (1 grey, 3 Y I Q into R G B, 4 Y I Q K into C M Y K)
    // and the buffer's data type (unsigned 8-bit, unsigned 16-bit, 32-bit float): each sample
    // plus 0.5, clamped to [0, max], truncated for the integer types. 8118 for four bands into a
    // float buffer, 50001 for any other data type, 50003 for a window that cannot hold the
    // samples.
    [[nodiscard]] static SCStatus writeOutput(SCISceneBuffer& buffer, uint32_t numBands, int32_t width,
                                              int32_t height, const Array2D& planes);

private:
    SCIRect getStripRect(uint32_t k) const noexcept;
    [[nodiscard]] SCStatus decodeStripCore(SCISceneBuffer& buffer, const SCIRect& strip);
    void dropTrees() noexcept;

    uint32_t m_stripsDone = 0;
    uint32_t m_numStrips = 0;
    uint32_t m_stripHeight = 0;
    SCIInterruptDelegate* m_interrupt;
    int32_t m_level = 0;
    SCIRect m_rect;
    MG2TileCache m_cache;
    std::unique_ptr<MG2Subband> m_current;
    std::unique_ptr<MG2Subband> m_next;
    std::unique_ptr<MG2Subband> m_overlap;
    SCIRect m_clipped;
    MG2DBInfo& m_index;
};
