#pragma once
// The front of the MG3 wavelet decoder: it asks the pipe for the rows of an output rectangle at
// a decode level, clamps every sample to the image's sample range (within the output type's own
// range) and writes the rows as 8- or 16-bit samples, band-interleaved into one reused buffer or
// straight into the caller's band planes. Rows are handed out in order, one strip after the
// other.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCIRect.h"
#include "core/SCUtilException.h"

class DecodeBase;
class Pipe;

class PipelinedWaveletDecoder {
public:
    // The decoder for the output rectangle rect of an image of width x height at decode level
    // decodeLevel, with `levels` levels to synthesise, over base (not owned). Null when rect does
    // not lie inside the image, the band count is 0, a multi-level pipe would be 2 or fewer
    // columns or rows wide, or memory is short.
    static PipelinedWaveletDecoder* create(const SCIRect& rect, uint8_t levels, uint32_t height, uint32_t width,
                                           uint16_t bands, int8_t decodeLevel, DecodeBase* base);
    virtual ~PipelinedWaveletDecoder();
    PipelinedWaveletDecoder(const PipelinedWaveletDecoder&) = delete;
    PipelinedWaveletDecoder& operator=(const PipelinedWaveletDecoder&) = delete;

    // The clamp range and the output's SID data-type code (5 and 6 8-bit, 7 and 8 16-bit).
    void setSampleRange(int32_t minimum, int32_t maximum, int32_t dataType);
    void setStripHeight(int32_t height) { m_stripHeight = height > 0 ? height : 1; }
    // 0, or 2012 when the row buffers cannot be allocated.
    [[nodiscard]] SCStatus allocateRowBuffers();
    // Prepares the row buffers and decodes the first row. 2014 for a data type without a
    // writer, 2012 when memory is short; the statuses of subblock decoding and of the plane
    // store.
    [[nodiscard]] SCStatus begin();
    // Rows rows.y0..rows.y1 (columns of the output rectangle; rows follow the last ones handed
    // out, top to bottom) band-interleaved at *out, (rows x width x bands) samples. 2009 for rows
    // outside the rectangle or out of order; the pipe's and subblock decoding's statuses.
    [[nodiscard]] SCStatus getRows(const SCIRect& rows, uint8_t** out);
    // The same rows written band-sequential into the caller's planes: the samples of band b's
    // row rows.y0 + r start at planes[b] + r x rowStride x getBytesPerSample() bytes. The planes
    // must hold the rows' columns of every band. Same statuses as getRows.
    [[nodiscard]] SCStatus getRowsPlanar(const SCIRect& rows, void* const* planes, size_t rowStride);
    // Bytes of one output sample: 1 or 2 (0 for a data type without a writer).
    int32_t getBytesPerSample() const;
    // Frees the pipe and the buffers. Returns 0.
    SCStatus release();

    const SCIRect& getOutputRect() const { return m_rect; }

private:
    PipelinedWaveletDecoder() = default;
    // Checks a getRows request and gives the clamp range of the output type.
    [[nodiscard]] SCStatus checkRows(const SCIRect& rows, int32_t& lo, int32_t& hi) const;

    DecodeBase* m_base = nullptr;
    int32_t m_minimum = 0, m_maximum = 255, m_stripHeight = 16, m_dataType = 5;
    SCIRect m_rect;
    uint8_t m_levels = 0;
    uint32_t m_width = 0, m_height = 0;
    int8_t m_decodeLevel = 0;
    int32_t m_numLevels = 0;
    uint16_t m_bands = 0;
    std::unique_ptr<Pipe> m_pipe;
    std::vector<const int32_t*> m_rows; // the pipe's rows of the last output row, one per band
    std::vector<uint8_t> m_output;
    int32_t m_nextRow = 0;
};
