/*
 * Sets up band planes with a window into them, and fills that window from another buffer or from
 * interleaved bytes. All three constructors end in init, which borrows or allocates the planes and
 * works out one window pointer per band. The copying methods start at those pointers and step down
 * by the full plane width, so samples outside the window stay untouched. freeAll undoes init, both
 * in the destructor and when init fails halfway.
 */
#include "core/SCISceneBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

SCISceneBuffer::SCISceneBuffer(const SCIPixel& pixel, uint32_t totalNumCols, uint32_t totalNumRows,
                               void** data)
    : m_pixel(pixel),
      m_numBands(pixel.getNumBands()),
      m_totalNumCols(totalNumCols),
      m_totalNumRows(totalNumRows),
      m_windowNumCols(totalNumCols),
      m_windowNumRows(totalNumRows)
{
    // The window starts at the planes' origin, so each window pointer equals its plane pointer.
    init(0, 0, data);
}

SCISceneBuffer::SCISceneBuffer(const SCIPixel& pixel, uint32_t totalNumCols, uint32_t totalNumRows,
                               uint32_t colOffset, uint32_t rowOffset, uint32_t windowNumCols,
                               uint32_t windowNumRows, void** data)
    : m_pixel(pixel),
      m_numBands(pixel.getNumBands()),
      m_totalNumCols(totalNumCols),
      m_totalNumRows(totalNumRows),
      m_windowNumCols(windowNumCols),
      m_windowNumRows(windowNumRows)
{
    init(colOffset, rowOffset, data);
}

// Offsets add up through nested windows: a child at (5, 5) of a parent whose window starts at (10,
// 20) starts at (15, 25) of the planes. The plane dimensions come from the parent unchanged
// because they set the row stride.
SCISceneBuffer::SCISceneBuffer(const SCISceneBuffer& parent, uint32_t colOffset, uint32_t rowOffset,
                               uint32_t windowNumCols, uint32_t windowNumRows)
    : m_pixel(parent.m_pixel),
      m_numBands(parent.m_numBands),
      m_totalNumCols(parent.m_totalNumCols),
      m_totalNumRows(parent.m_totalNumRows),
      m_windowNumCols(windowNumCols),
      m_windowNumRows(windowNumRows)
{
    // The parent's plane array is shared, never owned, whether or not the parent owns it.
    init(parent.m_windowColOffset + colOffset, parent.m_windowRowOffset + rowOffset,
         parent.m_bandData);
}

SCISceneBuffer::~SCISceneBuffer()
{
    freeAll();
}

// Runs inside the constructor body, where an exception means the destructor never runs, so
// everything acquired here must be released here before the error leaves.
void SCISceneBuffer::init(uint32_t colOffset, uint32_t rowOffset, void** data)
{
    m_windowColOffset = colOffset;
    m_windowRowOffset = rowOffset;
    try {
        const uint16_t n = m_numBands;
        m_bytesPerSample = new uint32_t[n];
        for (uint16_t i = 0; i < n; ++i)
            m_bytesPerSample[i] = m_pixel.getSample(i).getNumBytes();

        if (data != nullptr) {
            m_ownsData = false;
            m_bandData = data;
        } else {
            m_ownsData = true;
            // The trailing parentheses null the entries. If a later plane fails, freeAll walks all
            // n of them, and free ignores the null ones.
            m_bandData = new void*[n]();
            // The product of two 32-bit counts fits in 64 bits, but multiplying by the sample size
            // may wrap; dividing back exposes that. At one byte per sample, 65536 x 65536 gives
            // 4294967296 bytes, one more than the limit below allows.
            const uint64_t samples = uint64_t(m_totalNumCols) * m_totalNumRows;
            for (uint16_t i = 0; i < n; ++i) {
                // Plane sizes are 32-bit quantities throughout the pipeline; a plane of 2^32
                // bytes or more is refused as an allocation failure before anything is tried.
                const uint64_t bytes = samples * m_bytesPerSample[i];
                if (samples != 0 && bytes / samples != m_bytesPerSample[i])
                    throw SCUtilException(SC_STATUS_NO_MEMORY);
                if (bytes > 0xFFFFFFFFu)
                    throw SCUtilException(SC_STATUS_NO_MEMORY);
                // calloc: zero pages come from the system lazily, so large own planes cost
                // nothing until written.
                m_bandData[i] = std::calloc(bytes == 0 ? 1 : size_t(bytes), 1);
                if (m_bandData[i] == nullptr)
                    throw SCUtilException(SC_STATUS_NO_MEMORY);
            }
        }

        m_windowData = new void*[n];
        // Counted in samples and scaled per band, since bands may differ in size. With 100
        // columns, row offset 2 and column offset 5 it is 205, which is byte 410 for two-byte
        // samples. The pointers are fixed here, so later changes to entries of a caller's array do
        // not reach them.
        const uint64_t firstSample = uint64_t(m_totalNumCols) * rowOffset + colOffset;
        for (uint16_t i = 0; i < n; ++i)
            m_windowData[i] = static_cast<uint8_t*>(m_bandData[i]) + firstSample * m_bytesPerSample[i];
    } catch (const std::bad_alloc&) {
        // Works on a half-built object because the pointer members start as null in the class.
        freeAll();
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    } catch (...) {
        freeAll();
        throw;
    }
}

void SCISceneBuffer::freeAll() noexcept
{
    // Only owned planes and their array are released; the window pointers and sample sizes belong
    // to this buffer in either case. Nulling the members makes a second call harmless.
    if (m_ownsData && m_bandData != nullptr) {
        for (uint16_t i = 0; i < m_numBands; ++i)
            std::free(m_bandData[i]);
        delete[] m_bandData;
    }
    m_bandData = nullptr;
    m_ownsData = false;
    delete[] m_windowData;
    m_windowData = nullptr;
    delete[] m_bytesPerSample;
    m_bytesPerSample = nullptr;
}

SCStatus SCISceneBuffer::copyFrom(const SCISceneBuffer& src)
{
    // Must come first: the loop below indexes src's arrays with this buffer's band count.
    const SCStatus status = m_pixel.checkCompatible(src.m_pixel);
    if (status != SC_STATUS_SUCCESS)
        return status;

    const uint32_t cols = std::min(m_windowNumCols, src.m_windowNumCols);
    const uint32_t rows = std::min(m_windowNumRows, src.m_windowNumRows);
    if (cols == 0 || rows == 0)
        return SC_STATUS_SUCCESS;
    for (uint16_t b = 0; b < m_numBands; ++b) {
        // Compatible pixels share the data type, so both sides have the same sample size,
        // except for pixels of mixed types; take the smaller so neither row is overrun.
        const uint32_t bps = std::min(m_bytesPerSample[b], src.m_bytesPerSample[b]);
        const size_t rowBytes = size_t(cols) * bps;
        // Strides use each buffer's full plane width, not its window width, and may differ between
        // the two sides.
        const size_t dstStride = size_t(m_totalNumCols) * m_bytesPerSample[b];
        const size_t srcStride = size_t(src.m_totalNumCols) * src.m_bytesPerSample[b];
        uint8_t* dst = static_cast<uint8_t*>(m_windowData[b]);
        const uint8_t* from = static_cast<const uint8_t*>(src.m_windowData[b]);
        for (uint32_t r = 0; r < rows; ++r, dst += dstStride, from += srcStride)
            std::memmove(dst, from, rowBytes);
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCISceneBuffer::importDataBIP(const void* src)
{
    const uint8_t* in = static_cast<const uint8_t*>(src);
    const uint16_t n = m_numBands;

    // The common case of the decoders: every band one byte.
    bool allBytes = true;
    // Looks at the sample sizes only, so any type of one byte per sample qualifies.
    for (uint16_t b = 0; b < n; ++b)
        allBytes = allBytes && m_bytesPerSample[b] == 1;

    for (uint32_t r = 0; r < m_windowNumRows; ++r) {
        // The input is packed at window width while the output rows lie a full plane width apart,
        // so the output position is recomputed for each row and the input pointer simply runs on.
        const size_t rowStart = size_t(r) * m_totalNumCols;
        if (allBytes) {
            for (uint16_t b = 0; b < n; ++b) {
                uint8_t* out = static_cast<uint8_t*>(m_windowData[b]) + rowStart;
                // Band b starts b bytes into the row and recurs every n bytes: with three bands,
                // band 1 takes bytes 1, 4, 7 and so on. Since in itself stays put, it is moved
                // past the whole row afterwards.
                const uint8_t* s = in + b;
                for (uint32_t c = 0; c < m_windowNumCols; ++c, s += n)
                    out[c] = *s;
            }
            in += size_t(m_windowNumCols) * n;
            continue;
        }
        for (uint32_t c = 0; c < m_windowNumCols; ++c) {
            for (uint16_t b = 0; b < n; ++b) {
                const uint32_t bps = m_bytesPerSample[b];
                // memcpy, because packed samples of mixed sizes can begin at addresses not aligned
                // for their type.
                std::memcpy(static_cast<uint8_t*>(m_windowData[b]) + (rowStart + c) * bps, in, bps);
                in += bps;
            }
        }
    }
    return SC_STATUS_SUCCESS;
}
