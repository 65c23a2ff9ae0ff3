#pragma once
// The pixel memory a read fills: one plane per band, with a window selecting the part that the
// current operation reads or writes.

#include <cstdint>

#include "core/SCIPixel.h"
#include "core/SCUtilException.h"

class SCIMaskSource;
class SCIRunMask;
class SCIScene;

// Planes are band-sequential: plane i is a row-major array of getTotalNumCols() x
// getTotalNumRows() samples of band i's byte size, so getTotalNumCols() is the row stride in
// samples. Sample (c, r) of the window in band i lies at
//     getBandData(i) + bytesPerSample(i) x (r x getTotalNumCols() + c).
//
// A buffer either owns zero-filled planes it allocated or works on planes the caller supplies
// (never cleared, copied or freed). A window buffer made over a parent shares the parent's
// planes and plane array; it must be destroyed before the parent, and destroying it never
// touches the parent's planes. The read driver hands each strip's stage such a window, so
// strips are decoded straight into their final place.
//
// The constructors do not test that the window lies inside the planes; their callers
// guarantee it. They throw SCUtilException(8) when memory is short, including for a plane
// whose byte size does not fit in 32 bits (refused before any allocation is tried), and free
// whatever they had allocated.
class SCISceneBuffer {
public:
    // Window = the whole area. data null: the buffer allocates zero-filled planes. Otherwise
    // data is the caller's array of one plane pointer per band, referenced (not copied); the
    // array and the planes must outlive the buffer.
    SCISceneBuffer(const SCIPixel& pixel, uint32_t totalNumCols, uint32_t totalNumRows, void** data);

    // The same with an explicit window inside totalNumCols x totalNumRows.
    SCISceneBuffer(const SCIPixel& pixel, uint32_t totalNumCols, uint32_t totalNumRows,
                   uint32_t colOffset, uint32_t rowOffset, uint32_t windowNumCols,
                   uint32_t windowNumRows, void** data);

    // A window over the parent's planes. The offsets count from the parent's window, so the
    // new window starts at (parent offsets + given offsets) of the shared planes.
    SCISceneBuffer(const SCISceneBuffer& parent, uint32_t colOffset, uint32_t rowOffset,
                   uint32_t windowNumCols, uint32_t windowNumRows);

    SCISceneBuffer(const SCISceneBuffer&) = delete;
    SCISceneBuffer& operator=(const SCISceneBuffer&) = delete;
    ~SCISceneBuffer();

    const SCIPixel& getPixelProps() const noexcept { return m_pixel; }
    uint16_t getNumBands() const noexcept { return m_numBands; }

    // The window's size and position in the planes.
    uint32_t getNumCols() const noexcept { return m_windowNumCols; }
    uint32_t getNumRows() const noexcept { return m_windowNumRows; }
    // Window columns x rows as an unsigned 32-bit product (wraps for 2^32 pixels or more).
    uint32_t getNumPixels() const noexcept { return m_windowNumCols * m_windowNumRows; }
    uint32_t getWindowColOffset() const noexcept { return m_windowColOffset; }
    uint32_t getWindowRowOffset() const noexcept { return m_windowRowOffset; }

    // The planes' size; getTotalNumCols() is the row stride in samples.
    uint32_t getTotalNumCols() const noexcept { return m_totalNumCols; }
    uint32_t getTotalNumRows() const noexcept { return m_totalNumRows; }

    // Byte size of one sample of band i.
    uint32_t getBytesPerSample(uint16_t i) const noexcept { return m_bytesPerSample[i]; }

    // First sample of band i's whole plane, and of the window in it. i is not checked.
    void* getTotalBandData(uint16_t i) noexcept { return m_bandData[i]; }
    const void* getTotalBandData(uint16_t i) const noexcept { return m_bandData[i]; }
    void* getBandData(uint16_t i) noexcept { return m_windowData[i]; }
    const void* getBandData(uint16_t i) const noexcept { return m_windowData[i]; }

    // Copies the overlap of the two windows, aligned at their upper-left corners, band by
    // band; the rest of this window is left as it was. Each side steps rows by its own stride.
    // Returns 50016, 50017 or 50018 (nothing copied) when the pixels are not compatible.
    [[nodiscard]] SCStatus copyFrom(const SCISceneBuffer& src);

    // Fills the window from band-interleaved data: row after row, pixel after pixel, the
    // samples of all bands in band order, each of its band's byte size, no gaps. src must hold
    // getNumPixels() x getPixelProps().getNumBytes() bytes. Returns 0.
    [[nodiscard]] SCStatus importDataBIP(const void* src);

    // Merges the src window onto this window in a merge mode (SCIMergeMode, see
    // core/SCISceneBufferMerge.h) over the overlap of the two windows; only the copied
    // samples of this window change. refPixel is the no-data pixel (null for none); without
    // one every mode but 2 and 3 copies everything. magnification sets the fuzzy threshold.
    // Returns 50016/50017/50018 (nothing copied) for incompatible pixels, 3 for a mode or data
    // type that needs a scan the merge does not handle, 8 when memory is short. A per-band
    // mode that fails on a band leaves the bands before it merged.
    [[nodiscard]] SCStatus merge(int32_t mode, const SCISceneBuffer& src, const SCIPixel* refPixel,
                                 double magnification);
    // The same, restricted to the runs that maskSource gives for scene (columns and rows
    // counted from the windows' corners); the fuzzy threshold comes from the scene's
    // magnification. A failure of the mask source is returned unchanged.
    [[nodiscard]] SCStatus mergeWithMask(int32_t mode, const SCISceneBuffer& src, const SCIPixel* refPixel,
                                         SCIMaskSource& maskSource, const SCIScene& scene);
    // Copies, for every band, the columns of each row's runs from the src window, within the
    // overlap of the two windows; runs are clipped to it. 50016/50017/50018 for incompatible
    // pixels (nothing copied).
    [[nodiscard]] SCStatus copyFromMasked(const SCISceneBuffer& src, const SCIRunMask& mask);
    // The same for one band pair. 3 (nothing copied) when a band number lies outside its
    // pixel or the two bands' data types differ.
    [[nodiscard]] SCStatus copyBandFromMasked(uint16_t dstBand, const SCISceneBuffer& src, uint16_t srcBand,
                                              const SCIRunMask& mask);

private:
    void init(uint32_t colOffset, uint32_t rowOffset, void** data);
    void freeAll() noexcept;

    void** m_bandData = nullptr;
    void** m_windowData = nullptr;
    bool m_ownsData = false;
    uint32_t* m_bytesPerSample = nullptr;
    SCIPixel m_pixel;
    uint16_t m_numBands;
    uint32_t m_totalNumCols;
    uint32_t m_totalNumRows;
    uint32_t m_windowColOffset = 0;
    uint32_t m_windowRowOffset = 0;
    uint32_t m_windowNumCols;
    uint32_t m_windowNumRows;
};
