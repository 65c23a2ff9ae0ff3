/*
 * Fills rectangles of scene buffers with samples interpolated from other buffers, and builds the
 * objects that do so for a given data type and method. Control runs from the band and row walk in
 * resampleRows, which picks the input rows and the vertical fraction, through the typed row
 * resampler to a kernel that loops over the columns. Column positions come from a table kept in
 * the row resampler, so a call changes state even though its inputs are const, and one resampler
 * must not run two calls at once. Clamping of rows happens in SourceRows, clamping of columns in
 * compute, and the kernels index without further checks.
 */
#include "filters/SCIResampler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "core/SCIImageStage.h"
#include "core/SCISceneBuffer.h"
#include "core/SCNumeric.h"

namespace {

// The bit pattern serves as a cache key: unlike a float comparison it lets a NaN match itself and
// keeps 0.0 apart from -0.0. memcpy is the well-defined way to read the bits.
uint32_t floatBits(float v) noexcept
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// A fraction that is no finite number (a position of infinity or NaN) counts as 0; the indices
// of such a position are clamped to an edge anyway.
inline float finiteOrZero(float v) noexcept { return std::isfinite(v) ? v : 0.0f; }

// Takes 64 bits so that a neighbour such as j + 2 can be formed at the end of the int32 range
// without overflow. last must be 0 or more, which the row resamplers ensure by returning early
// when srcCount is not positive.
inline int32_t clampIndex(int64_t v, int32_t last) noexcept
{
    return int32_t(std::min<int64_t>(std::max<int64_t>(v, 0), last));
}

// A computed value into sample type T. Floats are stored as they are. Integers truncate toward
// zero; values beyond the type's range (only a position outside the source can give them, by
// extrapolation) go to the nearer end instead of an undefined conversion. A 32-bit unsigned
// value thus keeps the full range up to 4294967295.
template <class T, class F>
inline T toSample(F v) noexcept
{
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        // F must hold both ends of T exactly. In float, 4294967295 would round up to 4294967296,
        // which no longer fits the type after the clamp; this is why 32-bit integers are computed
        // in double.
        constexpr F lo = F(std::numeric_limits<T>::min());
        constexpr F hi = F(std::numeric_limits<T>::max());
        v = v < lo ? lo : v;
        v = v > hi ? hi : v;
        return static_cast<T>(v);
    }
}

// cubic(p0, p1, p2, p3, t) = p1 + t((p2 - p0) + t((2p0 - 2p1 + p2 - p3) + t(p1 - p0 - p2 + p3))):
// cubic convolution with a = -1, evaluated in this order.
template <class F>
inline F cubic(F p0, F p1, F p2, F p3, F t) noexcept
{
    // Gives p1 at t = 0 and p2 at t = 1. With 10, 20, 40, 30 and t = 0.5 the terms are 30, -10 and
    // 0, so the result is 20 + 0.5 x (30 - 5) = 32.5.
    return p1 + t * ((p2 - p0) + t * ((F(2) * p0 - F(2) * p1 + p2 - p3) + t * (p1 - p0 - p2 + p3)));
}

// Copies samples without going through a computing type, so values keep their exact bits and need
// no range clamp.
template <class T>
void nearestKernel(T* out, const T* row, const int32_t* cur, uint32_t n) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        out[i] = row[cur[i]];
}

// Interpolates along both rows, then between them. Samples 10, 20 above 30, 50 with t = 0.25 and
// fy = 0.5 give h0 = 12.5 and h1 = 35, hence 23.75, which an integer type stores as 23.
template <class T, class F>
void bilinearKernel(T* out, const T* row0, const T* row1, const int32_t* cur, const int32_t* next,
                    const float* frac, uint32_t n, F fy) noexcept
{
    for (uint32_t i = 0; i < n; ++i) {
        const F t = F(frac[i]);
        // Converting before subtracting matters for unsigned 32-bit samples, where b0 - a0 would
        // wrap around when the right sample is the smaller. In the last column next equals cur, so
        // the difference is 0 and the fraction has no effect.
        const F a0 = F(row0[cur[i]]), b0 = F(row0[next[i]]);
        const F a1 = F(row1[cur[i]]), b1 = F(row1[next[i]]);
        const F h0 = a0 + (b0 - a0) * t;
        const F h1 = a1 + (b1 - a1) * t;
        out[i] = toSample<T, F>(h0 + fy * (h1 - h0));
    }
}

// Reduces each of the four rows to one value at the column position, then runs the same cubic down
// those four values. The row results in c stay unclamped; only the final value is limited.
template <class T, class F>
void bicubicKernel(T* out, const T* const rows[4], const int32_t* prev, const int32_t* cur, const int32_t* next,
                   const int32_t* next2, const float* frac, uint32_t n, F fy, F lo, F hi) noexcept
{
    for (uint32_t i = 0; i < n; ++i) {
        const F t = F(frac[i]);
        F c[4];
        for (int r = 0; r < 4; ++r) {
            const T* row = rows[r];
            c[r] = cubic<F>(F(row[prev[i]]), F(row[cur[i]]), F(row[next[i]]), F(row[next2[i]]), t);
        }
        F v = cubic<F>(c[0], c[1], c[2], c[3], fy);
        // The cubic can overshoot its inputs: 0, 255, 255, 0 at t = 0.5 gives 318.75, which
        // becomes 255 for 8-bit samples.
        v = v < lo ? lo : v;
        v = v > hi ? hi : v;
        out[i] = toSample<T, F>(v);
    }
}

// Runs kernel(offset, n, prev, cur, next, next2, frac) over the row's positions: from the cached
// table when it can be had, else piece by piece from positions computed on the stack, which
// continue the same repeated addition.
template <class Kernel>
void forEachPositionRun(SCIResamplePositions& cache, float x, float dx, uint32_t count, int32_t srcCount,
                        Kernel&& kernel) noexcept
{
    // The table's vectors may be longer than this row, so the kernel is told count explicitly.
    // Offset 0 means the whole row goes out in one run.
    if (const SCIResamplePositions* p = cache.prepare(x, dx, count, srcCount)) {
        kernel(0u, count, p->prev.data(), p->cur.data(), p->next.data(), p->next2.data(), p->frac.data());
        return;
    }
    // Four int32 arrays and one float array of 512 entries take 10 KiB of stack, so a larger piece
    // costs stack in proportion.
    constexpr uint32_t piece = SCIResamplePositions::kPiece;
    int32_t prev[piece], cur[piece], next[piece], next2[piece];
    float frac[piece];
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(piece, count - done);
        // x carries over from piece to piece: a row of 600 runs as 512 and 88, and the second
        // piece starts from the accumulated sum. Restarting at x + 512 x dx could round
        // differently and make the result depend on whether the table was used.
        x = SCIResamplePositions::compute(x, dx, n, srcCount, prev, cur, next, next2, frac);
        kernel(done, n, prev, cur, next, next2, frac);
        done += n;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SCIResamplePositions

float SCIResamplePositions::compute(float x, float dx, uint32_t count, int32_t srcCount, int32_t* prev,
                                    int32_t* cur, int32_t* next, int32_t* next2, float* frac) noexcept
{
    const int32_t last = srcCount - 1;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t j = saturateToInt32(x);
        // With srcCount 4, x = 2.75 gives j = 2, fraction 0.75 and columns 1, 2, 3, 3. Truncation
        // makes the fraction negative left of the source: x = -0.25 gives j = 0 and fraction
        // -0.25, so bilinear extrapolates there.
        frac[i] = finiteOrZero(x - static_cast<float>(j));
        prev[i] = clampIndex(int64_t(j) - 1, last);
        cur[i] = clampIndex(j, last);
        next[i] = clampIndex(int64_t(j) + 1, last);
        next2[i] = clampIndex(int64_t(j) + 2, last);
        x += dx;
    }
    return x;
}

// Keyed on the exact inputs of compute, so a hit returns what a fresh computation would. The
// pointer returned is this object itself, and its contents last only until a call with another
// key.
const SCIResamplePositions* SCIResamplePositions::prepare(float x, float dx, uint32_t count,
                                                          int32_t srcCount) noexcept
{
    if (count > kMaxCached)
        return nullptr;
    const uint32_t xBits = floatBits(x), dxBits = floatBits(dx);
    if (m_valid && m_xBits == xBits && m_dxBits == dxBits && m_count == count && m_srcCount == srcCount)
        return this;
    // The old key stops being true as soon as the arrays are overwritten, so it is dropped first
    // and set again only after compute has filled them.
    m_valid = false;
    try {
        if (cur.size() < count) {
            prev.resize(count);
            cur.resize(count);
            next.resize(count);
            next2.resize(count);
            frac.resize(count);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    compute(x, dx, count, srcCount, prev.data(), cur.data(), next.data(), next2.data(), frac.data());
    m_xBits = xBits;
    m_dxBits = dxBits;
    m_count = count;
    m_srcCount = srcCount;
    m_valid = true;
    return this;
}

// ---------------------------------------------------------------------------------------------
// Row resamplers

SCIRowResampler::~SCIRowResampler() = default;

template <class T, class F>
void SCIRowResamplerImp<T, F>::nearest(float, uint32_t count, void* out, float x, float dx, int32_t srcCount,
                                       const void* row)
{
    // Without this check a srcCount of 0 would make the last column -1, and the clamped indices
    // would point before the row.
    if (srcCount <= 0 || count == 0)
        return;
    T* o = static_cast<T*>(out);
    const T* r = static_cast<const T*>(row);
    // Only the output pointer moves by the run's offset; the column indices count from the start
    // of the input row in each run, so r stays put.
    forEachPositionRun(m_positions, x, dx, count, srcCount,
                       [&](uint32_t at, uint32_t n, const int32_t*, const int32_t* cur, const int32_t*,
                           const int32_t*, const float*) { nearestKernel<T>(o + at, r, cur, n); });
}

template <class T, class F>
void SCIRowResamplerImp<T, F>::bilinear(float yFraction, uint32_t count, void* out, float x, float dx,
                                        int32_t srcCount, const void* row0, const void* row1)
{
    if (srcCount <= 0 || count == 0)
        return;
    T* o = static_cast<T*>(out);
    const T* r0 = static_cast<const T*>(row0);
    const T* r1 = static_cast<const T*>(row1);
    const F fy = F(yFraction);
    forEachPositionRun(m_positions, x, dx, count, srcCount,
                       [&](uint32_t at, uint32_t n, const int32_t*, const int32_t* cur, const int32_t* next,
                           const int32_t*, const float* frac) {
                           bilinearKernel<T, F>(o + at, r0, r1, cur, next, frac, n, fy);
                       });
}

template <class T, class F>
void SCIRowResamplerImp<T, F>::bicubic(float yFraction, uint32_t count, void* out, float x, float dx,
                                       int32_t srcCount, const void* row0, const void* row1, const void* row2,
                                       const void* row3)
{
    if (srcCount <= 0 || count == 0)
        return;
    T* o = static_cast<T*>(out);
    const T* rows[4] = {static_cast<const T*>(row0), static_cast<const T*>(row1), static_cast<const T*>(row2),
                        static_cast<const T*>(row3)};
    const F fy = F(yFraction);
    forEachPositionRun(m_positions, x, dx, count, srcCount,
                       [&](uint32_t at, uint32_t n, const int32_t* prev, const int32_t* cur, const int32_t* next,
                           const int32_t* next2, const float* frac) {
                           // m_min and m_max come from newRowResampler, so the limits there decide
                           // what bicubic can store.
                           bicubicKernel<T, F>(o + at, rows, prev, cur, next, next2, frac, n, fy, m_min, m_max);
                       });
}

// The member templates are defined here, so other sources can link only against these
// instantiations. A new sample type needs a line here and a case in newRowResampler. 32-bit
// integers use double because float has 24 significant bits and would turn 16777217 into 16777216.
template class SCIRowResamplerImp<unsigned char, float>;
template class SCIRowResamplerImp<signed char, float>;
template class SCIRowResamplerImp<unsigned short int, float>;
template class SCIRowResamplerImp<short int, float>;
template class SCIRowResamplerImp<unsigned int, double>;
template class SCIRowResamplerImp<int, double>;
template class SCIRowResamplerImp<float, float>;
template class SCIRowResamplerImp<double, double>;

// The template type and the limits passed in must describe the same data type, since the
// constructor takes the limits as given.
SCIRowResampler* newRowResampler(SCIDataType dataType)
{
    switch (dataType) {
    case SCI_DATATYPE_UINT8:
        return new (std::nothrow) SCIRowResamplerImp<unsigned char, float>(0.0f, 255.0f);
    case SCI_DATATYPE_SINT8:
        return new (std::nothrow) SCIRowResamplerImp<signed char, float>(-128.0f, 127.0f);
    case SCI_DATATYPE_UINT16:
        return new (std::nothrow) SCIRowResamplerImp<unsigned short int, float>(0.0f, 65535.0f);
    case SCI_DATATYPE_SINT16:
        return new (std::nothrow) SCIRowResamplerImp<short int, float>(-32768.0f, 32767.0f);
    case SCI_DATATYPE_UINT32:
        return new (std::nothrow) SCIRowResamplerImp<unsigned int, double>(0.0, 4294967295.0);
    case SCI_DATATYPE_SINT32:
        return new (std::nothrow) SCIRowResamplerImp<int, double>(-2147483648.0, 2147483647.0);
    case SCI_DATATYPE_FLOAT32:
        return new (std::nothrow) SCIRowResamplerImp<float, float>(FLT_MIN, FLT_MAX);
    case SCI_DATATYPE_FLOAT64:
        return new (std::nothrow) SCIRowResamplerImp<double, double>(DBL_MIN, DBL_MAX);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Scene-buffer resamplers

SCIResampler::SCIResampler(int32_t firstRowOffset, int32_t lastRowOffset, SCIRowResampler* rowResampler) noexcept
    : m_firstRowOffset(firstRowOffset), m_lastRowOffset(lastRowOffset), m_rowResampler(rowResampler)
{
}

// Sole owner of the row resampler, which is also why copying is disabled: a copy would delete it
// twice.
SCIResampler::~SCIResampler() { delete m_rowResampler; }

// For bicubic, a scene starting at column 10.5 and 20 wide needs columns from floor(9.5) = 9 up to
// ceil(32.5) = 33, a width of 24 before the limits of the input are applied.
SCIScene SCIResampler::getSourceScene(const SCIImage& input, const SCIScene& scene) const
{
    double x0 = std::floor(scene.getUpperLeftCol() + m_firstRowOffset);
    double y0 = std::floor(scene.getUpperLeftRow() + m_firstRowOffset);
    double x1 = std::ceil(scene.getEndCol() + m_lastRowOffset);
    double y1 = std::ceil(scene.getEndRow() + m_lastRowOffset);
    x0 = std::max(x0, 0.0);
    y0 = std::max(y0, 0.0);
    uint32_t width = 0, height = 0;
    // A failed lookup counts as an empty input: the ends drop to 0 or below while the starts are
    // at least 0, so the caller sees a size that is not positive rather than an error.
    if (input.getDimsAtMag(scene.getMagnification(), width, height) != SC_STATUS_SUCCESS)
        width = height = 0;
    x1 = std::min(x1, double(width));
    y1 = std::min(y1, double(height));
    return SCIScene(x0, y0, x1 - x0, y1 - y0, scene.getMagnification());
}

namespace {

// Row k of one band of a source, in bytes from the band's window start.
struct SourceRows {
    const uint8_t* a;   // srcA's band window
    const uint8_t* b;   // srcB's band window (null for a single source)
    size_t strideA;     // bytes per row
    size_t strideB;
    int32_t rowsA;      // rows of srcA's window: row rowsA is srcB's row 0
    int32_t firstRow;   // srcRect.y0
    int32_t lastRow;    // srcRect.y1
    size_t colOffset;   // srcRect.x0 in bytes

    // Clamps in the combined row count before choosing a buffer, so a kernel may straddle the
    // seam. With rowsA = 100 and srcRect rows 0 to 149, u = 120 is row 20 of b, and u = 150 is
    // clamped to 149, row 49 of b.
    const void* row(int64_t u) const noexcept
    {
        const int32_t c = int32_t(std::min<int64_t>(std::max<int64_t>(u, firstRow), lastRow));
        if (!b || c < rowsA)
            return a + size_t(c) * strideA + colOffset;
        return b + size_t(c - rowsA) * strideB + colOffset;
    }
};

// The shared walk behind resample and resampleStacked; srcB is null for a single source. Method is
// a template argument so that the choice of kernel is settled at compile time, not per row.
template <int Method>
void resampleRows(SCIRowResampler& rowResampler, SCISceneBuffer& dst, const SCIRect& dstRect,
                  const SCISceneBuffer& srcA, const SCISceneBuffer* srcB, const SCIRect& srcRect, float x0,
                  float y0, float dx, float dy)
{
    if (isRectEmpty(dstRect) || isRectEmpty(srcRect))
        return;
    const uint32_t count = uint32_t(dstRect.getNumCols());
    const int32_t srcCount = int32_t(std::min<int64_t>(srcRect.getNumCols(), std::numeric_limits<int32_t>::max()));
    // Row pointers already include colOffset, so x is made relative to srcRect: x0 = 5.25 with
    // srcRect.x0 = 3 becomes 2.25. y is not shifted, because SourceRows::row works in window rows.
    const float x = x0 - static_cast<float>(srcRect.x0);
    for (uint16_t band = 0; band < dst.getNumBands(); ++band) {
        // The sample size of dst is also used for the source strides and offsets, which is why the
        // source must have the same sample type.
        const size_t s = dst.getBytesPerSample(band);
        const size_t dstStride = size_t(dst.getTotalNumCols()) * s;
        uint8_t* out = static_cast<uint8_t*>(dst.getBandData(band)) + size_t(dstRect.y0) * dstStride +
                       size_t(dstRect.x0) * s;
        SourceRows rows;
        rows.a = static_cast<const uint8_t*>(srcA.getBandData(band));
        rows.strideA = size_t(srcA.getTotalNumCols()) * s;
        rows.b = srcB ? static_cast<const uint8_t*>(srcB->getBandData(band)) : nullptr;
        rows.strideB = srcB ? size_t(srcB->getTotalNumCols()) * s : 0;
        rows.rowsA = int32_t(std::min<uint32_t>(srcA.getNumRows(), uint32_t(std::numeric_limits<int32_t>::max())));
        rows.firstRow = srcRect.y0;
        rows.lastRow = srcRect.y1;
        rows.colOffset = size_t(srcRect.x0) * s;

        // Both restart with each band: y so that bands sample the same positions, previousRow so
        // that the first output row is computed and never copied from the row above dstRect.
        float y = y0;
        const void* previousRow = nullptr;
        for (int64_t j = dstRect.y0; j <= dstRect.y1; ++j) {
            const int32_t k = saturateToInt32(y);
            const float fy = finiteOrZero(y - static_cast<float>(k));
            if constexpr (Method == SCI_RESAMPLE_NEAREST) {
                // Nearest depends only on the input row and the column positions, which every
                // row of the call shares: an output row from the same input row as the one
                // above it is a copy of that row.
                const void* row = rows.row(k);
                // Compares addresses after clamping, so rows held at an edge match as well. With
                // y0 = 0 and dy = 0.25, four output rows fall on input row 0: one is resampled and
                // three are copied.
                if (row == previousRow)
                    std::memcpy(out, out - dstStride, size_t(count) * s);
                else
                    rowResampler.nearest(fy, count, out, x, dx, srcCount, row);
                previousRow = row;
            } else if constexpr (Method == SCI_RESAMPLE_BILINEAR) {
                // At the last row of srcRect both pointers are the same, so the vertical fraction
                // has no effect there. Widening k first keeps k + 1 from overflowing when the
                // position was saturated.
                rowResampler.bilinear(fy, count, out, x, dx, srcCount, rows.row(k), rows.row(int64_t(k) + 1));
            } else {
                rowResampler.bicubic(fy, count, out, x, dx, srcCount, rows.row(int64_t(k) - 1), rows.row(k),
                                     rows.row(int64_t(k) + 1), rows.row(int64_t(k) + 2));
            }
            y += dy;
            out += dstStride;
        }
    }
}

}  // namespace

template <int Method, int FirstRowOffset, int LastRowOffset>
void SCIResamplerImp<Method, FirstRowOffset, LastRowOffset>::resample(SCISceneBuffer& dst, const SCIRect& dstRect,
                                                                      const SCISceneBuffer& src,
                                                                      const SCIRect& srcRect, float x0, float y0,
                                                                      float dx, float dy)
{
    resampleRows<Method>(*m_rowResampler, dst, dstRect, src, nullptr, srcRect, x0, y0, dx, dy);
}

// srcRect may span both buffers; its rows are split between them row by row in SourceRows, not
// here.
template <int Method, int FirstRowOffset, int LastRowOffset>
void SCIResamplerImp<Method, FirstRowOffset, LastRowOffset>::resampleStacked(
    SCISceneBuffer& dst, const SCIRect& dstRect, const SCISceneBuffer& srcA, const SCISceneBuffer& srcB,
    const SCIRect& srcRect, float x0, float y0, float dx, float dy)
{
    resampleRows<Method>(*m_rowResampler, dst, dstRect, srcA, &srcB, srcRect, x0, y0, dx, dy);
}

// The offsets must cover the rows and columns that the method's kernel reads, since getSourceScene
// relies on them to request enough input.
template class SCIResamplerImp<SCI_RESAMPLE_NEAREST, 0, 0>;
template class SCIResamplerImp<SCI_RESAMPLE_BILINEAR, 0, 1>;
template class SCIResamplerImp<SCI_RESAMPLE_BICUBIC, -1, 2>;

// Ownership of the row resampler passes to the new object only once that is constructed; until
// then it must be freed here.
SCIResampler* newResampler(SCIDataType dataType, int method)
{
    if (method < SCI_RESAMPLE_NEAREST || method > SCI_RESAMPLE_BICUBIC)
        return nullptr;
    SCIRowResampler* row = newRowResampler(dataType);
    if (!row)
        return nullptr;
    SCIResampler* resampler = nullptr;
    // The range check above leaves bicubic as the only method that can reach the default case.
    switch (method) {
    case SCI_RESAMPLE_NEAREST:
        resampler = new (std::nothrow) SCINearestResampler(row);
        break;
    case SCI_RESAMPLE_BILINEAR:
        resampler = new (std::nothrow) SCIBilinearResampler(row);
        break;
    default:
        resampler = new (std::nothrow) SCIBicubicResampler(row);
        break;
    }
    if (!resampler)
        delete row;
    return resampler;
}
