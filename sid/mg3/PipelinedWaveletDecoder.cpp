/*
 * Turns the rows synthesised by the pipe, one 32-bit row per band, into clamped output samples. A
 * decoder comes from create, takes its clamp range and sample type from setSampleRange, and is
 * readied by begin, which sets up the row pointers that checkRows insists on. getRows and
 * getRowsPlanar share that check and the m_nextRow cursor, so a caller may switch between them as
 * long as each request starts right after the last one that succeeded.
 */
#include "sid/mg3/PipelinedWaveletDecoder.h"

#include <algorithm>
#include <new>

#include "sid/mg3/DecodeBase.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3Status.h"
#include "sid/SIDVectorClones.h"
#include "sid/mg3/Pipe.h"

namespace {

// The 0 doubles as the mark of a type without a writer: begin and checkRows turn it into an error
// status, so the default branches of the writer switches below are reached with type 8 only.
int32_t bytesPerSample(int32_t dataType)
{
    switch (dataType) {
    case 5:
    case 6: return 1;
    case 7:
    case 8: return 2;
    default: return 0;
    }
}

// Sample c of band b lands at index c x bands + b: with 3 bands, column 2 of band 1 goes to index
// 7. lo must not exceed hi, as std::clamp requires, and both must fit T so that the cast keeps the
// value; checkRows provides for both.
template <typename T>
void writeRow(uint8_t* dst, const int32_t* const* rows, uint16_t bands, int32_t width, int32_t lo, int32_t hi)
{
    T* out = reinterpret_cast<T*>(dst);
    for (uint16_t b = 0; b < bands; ++b) {
        const int32_t* src = rows[b];
        T* o = out + b;
        for (int32_t c = 0; c < width; ++c, o += bands)
            *o = T(std::clamp(src[c], lo, hi));
    }
}

// One band's row into its plane; a plain loop over contiguous samples, which the compiler
// vectorises.
template <typename T>
inline __attribute__((always_inline)) void writePlaneRow(T* dst, const int32_t* src, int32_t width, int32_t lo,
                                                         int32_t hi)
{
    for (int32_t c = 0; c < width; ++c)
        dst[c] = T(std::min(std::max(src[c], lo), hi));
}

// The row writer of a data type (5 and 6 8-bit, 7 and 8 16-bit) at dst, the plane's row.
SID_VECTOR_CLONES
void writePlaneRowOfType(int32_t dataType, void* dst, const int32_t* src, int32_t width, int32_t lo, int32_t hi)
{
    switch (dataType) {
    case 5: writePlaneRow(static_cast<uint8_t*>(dst), src, width, lo, hi); break;
    case 6: writePlaneRow(static_cast<int8_t*>(dst), src, width, lo, hi); break;
    case 7: writePlaneRow(static_cast<uint16_t*>(dst), src, width, lo, hi); break;
    default: writePlaneRow(static_cast<int16_t*>(dst), src, width, lo, hi); break;
    }
}

}  // namespace

PipelinedWaveletDecoder* PipelinedWaveletDecoder::create(const SCIRect& rect, uint8_t levels, uint32_t height,
                                                         uint32_t width, uint16_t bands, int8_t decodeLevel,
                                                         DecodeBase* base)
{
    // The corners are inclusive, so x1 may be at most width - 1 and y1 at most height - 1.
    if (!base || bands == 0 || isRectEmpty(rect) || rect.x0 < 0 || rect.y0 < 0 || uint32_t(rect.x1) >= width ||
        uint32_t(rect.y1) >= height)
        return nullptr;
    if (levels >= 1 && (width <= 2 || height <= 2))
        return nullptr;
    PipelinedWaveletDecoder* d = new (std::nothrow) PipelinedWaveletDecoder();
    if (!d)
        return nullptr;
    d->m_base = base;
    d->m_rect = rect;
    d->m_levels = levels;
    d->m_width = width;
    d->m_height = height;
    d->m_bands = bands;
    d->m_decodeLevel = decodeLevel;
    d->m_numLevels = base->getImageInfo().getNumLevels();
    d->m_nextRow = rect.y0;
    // Unlike the nothrow allocation above, this one reports a shortage by throwing; it is turned
    // into the same null result, and the half-built decoder is deleted first.
    try {
        d->m_pipe.reset(new Pipe(rect.x0, rect.y0, rect.x1, rect.y1, levels, width, height, bands, decodeLevel,
                                 d->m_numLevels));
    } catch (const std::bad_alloc&) {
        delete d;
        return nullptr;
    }
    return d;
}

// Defined here because the unique_ptr needs the complete Pipe type to delete it, and the header
// only declares that class.
PipelinedWaveletDecoder::~PipelinedWaveletDecoder() = default;

// Nothing is checked here: begin and checkRows reject a type without a writer, and checkRows
// narrows the range anew on each request, so a change takes effect with the next strip.
void PipelinedWaveletDecoder::setSampleRange(int32_t minimum, int32_t maximum, int32_t dataType)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_dataType = dataType;
}

SCStatus PipelinedWaveletDecoder::allocateRowBuffers()
{
    try {
        // These are only pointers, one per band, which the pipe is handed to fill for each row. A
        // non-empty array is also what checkRows takes as the sign that the decoder has been
        // prepared.
        m_rows.assign(m_bands, nullptr);
    } catch (const std::bad_alloc&) {
        return MG3_STATUS_OUT_OF_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus PipelinedWaveletDecoder::begin()
{
    const int32_t bps = bytesPerSample(m_dataType);
    if (bps == 0)
        return MG3_STATUS_NOTREACHED;
    // A repeated begin keeps the existing array and merely rewinds to the top row.
    if (m_rows.empty()) {
        const SCStatus st = allocateRowBuffers();
        if (st != SC_STATUS_SUCCESS)
            return st;
    }
    // The interleaved output buffer is made by the first getRows: a caller that takes its rows
    // as planes never needs it.
    m_nextRow = m_rect.y0;
    // The first row is decoded here, so that a file whose first subblocks cannot be read fails
    // the decode's beginning rather than its first strip. The coefficient strips it fills stay
    // cached for the first request, which synthesises the row again at no further decoding.
    return m_pipe->getRow(m_rect.y0, *m_base, m_rows.data());
}

SCStatus PipelinedWaveletDecoder::checkRows(const SCIRect& rows, int32_t& lo, int32_t& hi) const
{
    if (!m_pipe || m_rows.empty())
        return MG3_STATUS_BAD_CONTEXT;
    // Only the row range is examined; the request's columns are ignored, since a strip spans the
    // full width of m_rect. Once the last row is handed out, m_nextRow is m_rect.y1 + 1 and no
    // further request can pass.
    if (rows.y0 != m_nextRow || rows.y1 < rows.y0 || rows.y1 > m_rect.y1)
        return MG3_STATUS_BAD_ARGUMENT;
    if (bytesPerSample(m_dataType) == 0)
        return MG3_STATUS_NOTREACHED;
    // The clamp range within what the output type holds, so that a header range wider than the
    // type cannot wrap samples.
    int32_t typeLo = 0, typeHi = 255;
    switch (m_dataType) {
    case 6: typeLo = -128; typeHi = 127; break;
    case 7: typeLo = 0; typeHi = 65535; break;
    case 8: typeLo = -32768; typeHi = 32767; break;
    default: break;
    }
    // A range of 0 to 4095 with type 5 becomes 0 to 255.
    lo = std::max(m_minimum, typeLo);
    hi = std::min(m_maximum, typeHi);
    // The two ranges do not overlap: 300 to 400 with type 5 gives lo 300 and hi 255. Both bounds
    // then become the nearest value the type holds, here 255, so lo never exceeds hi for the
    // writers.
    if (lo > hi)
        lo = hi = std::clamp(m_minimum, typeLo, typeHi);
    return SC_STATUS_SUCCESS;
}

int32_t PipelinedWaveletDecoder::getBytesPerSample() const { return bytesPerSample(m_dataType); }

SCStatus PipelinedWaveletDecoder::getRows(const SCIRect& rows, uint8_t** out)
{
    int32_t lo = 0, hi = 0;
    SCStatus st = checkRows(rows, lo, hi);
    if (st != SC_STATUS_SUCCESS)
        return st;
    const int32_t bps = bytesPerSample(m_dataType);
    const int32_t width = int32_t(m_rect.getNumCols());
    // The leading size_t makes the whole product size_t arithmetic. 100 columns of 3 bands at 2
    // bytes give 600 bytes.
    const size_t rowBytes = size_t(width) * m_bands * size_t(bps);
    const size_t need = size_t(rows.getNumRows()) * rowBytes;
    try {
        // The buffer only grows, and every strip is written from its start, so a pointer from an
        // earlier call is overwritten by the next strip or left dangling by a resize.
        if (m_output.size() < need)
            m_output.resize(need);
    } catch (const std::bad_alloc&) {
        return MG3_STATUS_OUT_OF_MEMORY;
    }
    for (int32_t y = rows.y0; y <= rows.y1; ++y) {
        st = m_pipe->getRow(y, *m_base, m_rows.data());
        if (st != SC_STATUS_SUCCESS)
            return st;
        uint8_t* dst = m_output.data() + size_t(y - rows.y0) * rowBytes;
        switch (m_dataType) {
        case 5: writeRow<uint8_t>(dst, m_rows.data(), m_bands, width, lo, hi); break;
        case 6: writeRow<int8_t>(dst, m_rows.data(), m_bands, width, lo, hi); break;
        case 7: writeRow<uint16_t>(dst, m_rows.data(), m_bands, width, lo, hi); break;
        default: writeRow<int16_t>(dst, m_rows.data(), m_bands, width, lo, hi); break;
        }
    }
    // The cursor moves only after the whole strip has succeeded. After a failed row the same strip
    // can be requested again, and *out has not been set.
    m_nextRow = rows.y1 + 1;
    *out = m_output.data();
    return SC_STATUS_SUCCESS;
}

SCStatus PipelinedWaveletDecoder::getRowsPlanar(const SCIRect& rows, void* const* planes, size_t rowStride)
{
    int32_t lo = 0, hi = 0;
    SCStatus st = checkRows(rows, lo, hi);
    if (st != SC_STATUS_SUCCESS)
        return st;
    const int32_t width = int32_t(m_rect.getNumCols());
    for (int32_t y = rows.y0; y <= rows.y1; ++y) {
        st = m_pipe->getRow(y, *m_base, m_rows.data());
        if (st != SC_STATUS_SUCCESS)
            return st;
        // rowStride counts samples, not bytes: with a stride of 100 and 16-bit samples, the
        // strip's third row starts 400 bytes into each plane.
        const size_t rowOffset = size_t(y - rows.y0) * rowStride * size_t(bytesPerSample(m_dataType));
        for (uint16_t b = 0; b < m_bands; ++b)
            writePlaneRowOfType(m_dataType, static_cast<uint8_t*>(planes[b]) + rowOffset, m_rows[b], width, lo,
                                hi);
    }
    // As in getRows, a failure leaves the cursor in place, though earlier rows of the strip may
    // already be in the caller's planes.
    m_nextRow = rows.y1 + 1;
    return SC_STATUS_SUCCESS;
}

SCStatus PipelinedWaveletDecoder::release()
{
    // Without a pipe, checkRows answers later requests with MG3_STATUS_BAD_CONTEXT.
    m_pipe.reset();
    // Swapping with an empty temporary gives the memory back, where clear would keep the capacity.
    std::vector<const int32_t*>().swap(m_rows);
    std::vector<uint8_t>().swap(m_output);
    return SC_STATUS_SUCCESS;
}
