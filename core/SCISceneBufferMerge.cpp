/*
 * Merges one scene buffer onto another in two stages: a scan decides sample by sample what to copy
 * and records the passing columns as runs in a mask, then a masked copy moves those runs. merge
 * and mergeWithMask check pixel compatibility first, skip the scan when the mode and reference let
 * everything through, and otherwise go through mergeScanned. Modes 0 and 1 build one mask for the
 * whole pixel, while the others build and apply a mask band by band. The scans are templates on
 * the sample type, so the data type must be validated before dispatch. A shape mask, when given,
 * narrows the computed mask before copying.
 */
#include "core/SCISceneBufferMerge.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/SCIPixel.h"
#include "core/SCIRunMask.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "core/SCStatusBoundary.h"

namespace {

// A sample value read from its bytes as T (machine byte order).
template <class T>
T loadValue(const void* p) noexcept
{
    T v;
    // Copying the bytes avoids any alignment or aliasing demand on p, which may point into untyped
    // band or pixel storage.
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Scan thresholds: the tolerance grows as the data gets coarser; magnifications above 1 count
// as 1.
double fuzzyThreshold(double base, double magnification) noexcept
{
    // With base 16, magnification 0.25 gives 16 / 0.25 = 64, while magnification 40 is capped at 1
    // and gives 16.
    return base / std::min(magnification, 1.0);
}

// The fuzzy no-data test of the merge modes 1 and 5, on nb bands. All comparisons are strict;
// squared distances are computed in double. Only the first rule (the source is the no-data
// value) refuses the copy ahead of the others, and every later rule that applies copies, so the
// source's distance is tested before the destination is looked at.
template <class T, int NB>
bool fuzzyPasses(const T* s, const T* d, const T* n, int nb, double threshold) noexcept
{
    // A fixed NB makes the loop bound a compile-time constant; NB 0 falls back to the run-time
    // count nb.
    const int count = NB > 0 ? NB : nb;
    bool sIsN = true;
    double ds = 0.0;
    for (int b = 0; b < count; ++b) {
        sIsN = sIsN && s[b] == n[b];
        const double e = double(s[b]) - double(n[b]);
        ds += e * e;
    }
    if (sIsN)
        return false;        // S is no-data
    // Strictness matters at the border. With one band, N = 0 and threshold 16, S = 5 gives 25 and
    // is copied at once, but S = 4 gives exactly 16 and goes on to the destination tests. A NaN
    // distance fails this comparison and also goes on.
    if (ds > threshold)
        return true;         // S is far from no-data
    bool dIsN = true;
    double dd = 0.0;
    for (int b = 0; b < count; ++b) {
        dIsN = dIsN && d[b] == n[b];
        const double e = double(d[b]) - double(n[b]);
        dd += e * e;
    }
    if (dIsN)
        return true;         // D is no-data
    // Same border on the destination side: with N = 0 and threshold 16, D = 3 gives 9 and is
    // overwritten, while D = 4 gives 16 and does not pass here.
    if (dd < threshold)
        return true;         // D is near no-data
    return ds > 2.0 * dd;
}

// Scans one row of cols columns: pass(c) says whether column c is copied. Maximal stretches of
// passing columns become the row's runs.
template <class Pass>
void scanRow(SCIRunListBuilder& builder, SCIRunMask& mask, uint32_t row, uint32_t cols, Pass&& pass)
{
    // The builder is shared by all rows of a scan, so the runs of the previous row must be dropped
    // first.
    builder.clear();
    // Start column of the run being collected, or -1 when none is open. Run ends are inclusive:
    // with 6 columns of which 1, 2 and 5 pass, the row becomes [1,2] and [5,5].
    int32_t open = -1;
    for (uint32_t c = 0; c < cols; ++c) {
        if (pass(c)) {
            if (open < 0)
                open = int32_t(c);
        } else if (open >= 0) {
            builder.append(open, int32_t(c) - 1);
            open = -1;
        }
    }
    // A run that reaches the last column meets no failing column to close it, so it is closed
    // here.
    if (open >= 0)
        builder.append(open, int32_t(cols) - 1);
    mask.setRow(row, builder.makeRunList());
}

// Start of a row within one band's plane. The stride is the total column count, not the window
// width, because rows are laid out at full allocated width. The cast to size_t comes first so that
// the product is not computed in 32 bits.
const uint8_t* rowPointer(const SCISceneBuffer& buffer, uint16_t band, uint32_t row) noexcept
{
    return static_cast<const uint8_t*>(buffer.getBandData(band)) +
           size_t(row) * buffer.getTotalNumCols() * buffer.getBytesPerSample(band);
}

// Typed access to the reference values. The comparator fills just the vector that matches its data
// type, so T has to be the type dispatchType picks for that same data type; another choice would
// yield the pointer of an empty vector. The primary template has no body, which leaves the four
// specialisations below as the usable types.
template <class T>
const T* comparatorValues(const SCIPixelComparator& cmp) noexcept;
template <>
const uint8_t* comparatorValues<uint8_t>(const SCIPixelComparator& cmp) noexcept { return cmp.getUint8Values(); }
template <>
const uint16_t* comparatorValues<uint16_t>(const SCIPixelComparator& cmp) noexcept { return cmp.getUint16Values(); }
template <>
const int16_t* comparatorValues<int16_t>(const SCIPixelComparator& cmp) noexcept
{
    // Signed and unsigned variants of one type may alias.
    return reinterpret_cast<const int16_t*>(cmp.getUint16Values());
}
template <>
const float* comparatorValues<float>(const SCIPixelComparator& cmp) noexcept { return cmp.getFloat32Values(); }

// Whole-pixel scan of modes 0 and 1 with samples of type T; NB is the band count for the
// dedicated one- and three-band paths, 0 for the general one.
template <class T, int NB>
void scanWholePixels(int32_t mode, const SCISceneBuffer& dest, const SCISceneBuffer& src,
                     const SCIPixelComparator& cmp, uint32_t cols, uint32_t rows, SCIRunMask& mask)
{
    const int nb = NB > 0 ? NB : int(cmp.getNumBands());
    const T* ref = comparatorValues<T>(cmp);
    const double threshold = cmp.getThreshold();
    // The fixed-band paths keep their row pointers and pixel values in registers; the general
    // one allocates them once per scan.
    constexpr size_t fixed = NB > 0 ? size_t(NB) : 1;
    // When NB is 0 these arrays have one unused element, since a zero-length array is not allowed;
    // the vectors below take their place.
    const T* srcFixed[fixed];
    const T* dstFixed[fixed];
    T sFixed[fixed];
    T dFixed[fixed];
    std::vector<const T*> srcMany, dstMany;
    std::vector<T> sMany, dMany;
    if (NB == 0) {
        srcMany.resize(size_t(nb));
        dstMany.resize(size_t(nb));
        sMany.resize(size_t(nb));
        dMany.resize(size_t(nb));
    }
    const T** srcRows = NB > 0 ? srcFixed : srcMany.data();
    const T** dstRows = NB > 0 ? dstFixed : dstMany.data();
    T* s = NB > 0 ? sFixed : sMany.data();
    T* d = NB > 0 ? dFixed : dMany.data();
    SCIRunListBuilder builder;

    for (uint32_t r = 0; r < rows; ++r) {
        for (int b = 0; b < nb; ++b) {
            // Bands are stored as separate planes, so each band needs its own row pointer on both
            // sides.
            srcRows[b] = reinterpret_cast<const T*>(rowPointer(src, uint16_t(b), r));
            dstRows[b] = reinterpret_cast<const T*>(rowPointer(dest, uint16_t(b), r));
        }
        if (mode == MERGE_MODE_EXACT) {
            scanRow(builder, mask, r, cols, [&](uint32_t c) {
                // The first differing band settles it. The negated equality makes a float NaN
                // count as different, so a NaN sample is copied even when the reference is NaN
                // too.
                for (int b = 0; b < (NB > 0 ? NB : nb); ++b)
                    if (!(loadValue<T>(srcRows[b] + c) == ref[b]))
                        return true;
                return false;
            });
        } else {
            scanRow(builder, mask, r, cols, [&](uint32_t c) {
                // Gathers the pixel from its band planes into contiguous arrays, the layout
                // fuzzyPasses expects. s and d are reused for every column, so they hold just the
                // current pixel.
                for (int b = 0; b < (NB > 0 ? NB : nb); ++b) {
                    s[b] = loadValue<T>(srcRows[b] + c);
                    d[b] = loadValue<T>(dstRows[b] + c);
                }
                return fuzzyPasses<T, NB>(s, d, ref, nb, threshold);
            });
        }
    }
}

// Turns the run-time band count into a template argument: 1 and 3 get fixed-size loops, any other
// count takes the general path with the same results.
template <class T>
void scanWholePixelsAnyBands(int32_t mode, const SCISceneBuffer& dest, const SCISceneBuffer& src,
                             const SCIPixelComparator& cmp, uint32_t cols, uint32_t rows, SCIRunMask& mask)
{
    switch (cmp.getNumBands()) {
    case 1:
        scanWholePixels<T, 1>(mode, dest, src, cmp, cols, rows, mask);
        break;
    case 3:
        scanWholePixels<T, 3>(mode, dest, src, cmp, cols, rows, mask);
        break;
    default:
        scanWholePixels<T, 0>(mode, dest, src, cmp, cols, rows, mask);
        break;
    }
}

// Per-band scan of modes 2 to 5 (0 and 1 on one band act as 4 and 5) with samples of type T.
// ref is the reference value, absent for none.
template <class T>
void scanBand(int32_t mode, const SCISceneBuffer& dest, uint16_t destBand, const SCISceneBuffer& src,
              uint16_t srcBand, const T* ref, double threshold, uint32_t cols, uint32_t rows, SCIRunMask& mask)
{
    SCIRunListBuilder builder;
    for (uint32_t r = 0; r < rows; ++r) {
        const T* s = reinterpret_cast<const T*>(rowPointer(src, srcBand, r));
        const T* d = reinterpret_cast<const T*>(rowPointer(dest, destBand, r));
        switch (mode) {
        case MERGE_MODE_MINIMUM:
            // Equal samples are left alone, and so is any pair with a NaN, because an ordered
            // comparison with NaN is false. The same holds for the maximum below.
            scanRow(builder, mask, r, cols, [&](uint32_t c) { return loadValue<T>(s + c) < loadValue<T>(d + c); });
            break;
        case MERGE_MODE_MAXIMUM:
            scanRow(builder, mask, r, cols, [&](uint32_t c) { return loadValue<T>(s + c) > loadValue<T>(d + c); });
            break;
        case MERGE_MODE_EXACT:
        case MERGE_MODE_BAND_EXACT:
            // Without a reference every column passes. With one, the negated equality again lets
            // NaN samples through.
            scanRow(builder, mask, r, cols, [&](uint32_t c) { return ref == nullptr || !(loadValue<T>(s + c) == *ref); });
            break;
        // buildMergeMaskImpl has already limited mode to 0 to 5, so what arrives here is mode 1 or
        // 5.
        default:  // fuzzy
            scanRow(builder, mask, r, cols, [&](uint32_t c) {
                if (ref == nullptr)
                    return true;
                const T sv = loadValue<T>(s + c);
                const T dv = loadValue<T>(d + c);
                return fuzzyPasses<T, 1>(&sv, &dv, ref, 1, threshold);
            });
            break;
        }
    }
}

// Types the scans handle; SINT8 compares as unsigned bytes like UINT8.
bool isMergeType(SCIDataType type) noexcept
{
    return type == SCI_DATATYPE_UINT8 || type == SCI_DATATYPE_SINT8 || type == SCI_DATATYPE_UINT16 ||
           type == SCI_DATATYPE_SINT16 || type == SCI_DATATYPE_FLOAT32;
}

// Calls f with a null pointer of the compare type of a merge data type.
template <class F>
void dispatchType(SCIDataType type, F&& f)
{
    // The pointer carries a type and nothing else; f must not dereference it. The default branch
    // treats whatever is left as float, so callers have to rule out other types with isMergeType
    // first.
    switch (type) {
    case SCI_DATATYPE_UINT8:
    case SCI_DATATYPE_SINT8:
        f(static_cast<uint8_t*>(nullptr));
        break;
    case SCI_DATATYPE_UINT16:
        f(static_cast<uint16_t*>(nullptr));
        break;
    case SCI_DATATYPE_SINT16:
        f(static_cast<int16_t*>(nullptr));
        break;
    default:
        f(static_cast<float*>(nullptr));
        break;
    }
}

// Does the checks and the scan behind buildMergeMask and may throw, for instance when a vector
// cannot grow; callers wrap it in statusBoundary. The order of checks decides which status is
// returned when several things are wrong.
SCStatus buildMergeMaskImpl(int32_t mode, double magnification, const SCISceneBuffer& dest, int32_t destBand,
                            const SCISceneBuffer& src, int32_t srcBand, const SCIPixel* refPixel, SCIRunMask& mask)
{
    const uint32_t cols = std::min(dest.getNumCols(), src.getNumCols());
    const uint32_t rows = std::min(dest.getNumRows(), src.getNumRows());
    // Runs ahead of the argument checks, so the mask's former content should not be relied on even
    // when an error is returned.
    SCStatus status = mask.init(rows);
    if (status != SC_STATUS_SUCCESS)
        return status;

    if (destBand == -1 && srcBand == -1) {
        status = dest.getPixelProps().checkCompatible(src.getPixelProps());
        if (status != SC_STATUS_SUCCESS)
            return status;
        if (mode != MERGE_MODE_EXACT && mode != MERGE_MODE_FUZZY)
            return SC_STATUS_OUT_OF_RANGE;
        // The compatibility check above is what allows the destination's type and band count to
        // stand for both buffers from here on.
        const SCIDataType type = dest.getPixelProps().getDataType();
        if (!isMergeType(type))
            return SC_STATUS_OUT_OF_RANGE;
        const uint16_t nb = dest.getNumBands();
        if (refPixel == nullptr) {
            // No reference: every pixel is copied.
            SCIRunListBuilder builder;
            for (uint32_t r = 0; r < rows; ++r)
                scanRow(builder, mask, r, cols, [](uint32_t) { return true; });
            return SC_STATUS_SUCCESS;
        }
        // Tested here so that a short reference gives a plain status instead of the exception the
        // comparator's constructor would throw.
        if (refPixel->getNumBands() < nb)
            return SCI_STATUS_MISMATCH_NUMBANDS;
        // The base grows with the band count because squared distances are summed over bands:
        // three bands at magnification 0.5 give 48 / 0.5 = 96.
        const SCIPixelComparator cmp(*refPixel, nb, type, fuzzyThreshold(16.0 * nb, magnification));
        dispatchType(type, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            scanWholePixelsAnyBands<T>(mode, dest, src, cmp, cols, rows, mask);
        });
        return SC_STATUS_SUCCESS;
    }

    // A lone -1 also ends up here, since the whole-pixel branch needs both numbers to be -1, and
    // is refused as a negative band.
    if (destBand < 0 || srcBand < 0 || destBand >= int32_t(dest.getNumBands()) ||
        srcBand >= int32_t(src.getNumBands()))
        return SC_STATUS_OUT_OF_RANGE;
    // Modes 0 and 1 are accepted for a single band as well; scanBand handles them like 4 and 5.
    if (mode < MERGE_MODE_EXACT || mode > MERGE_MODE_BAND_FUZZY)
        return SC_STATUS_OUT_OF_RANGE;
    const SCIDataType type = dest.getPixelProps().getSample(uint16_t(destBand)).getDataType();
    if (type != src.getPixelProps().getSample(uint16_t(srcBand)).getDataType())
        return SCI_STATUS_MISMATCH_DATATYPE;
    if (!isMergeType(type))
        return SC_STATUS_OUT_OF_RANGE;
    // Modes 2 and 3 compare with the destination, not with a reference.
    if (mode == MERGE_MODE_MINIMUM || mode == MERGE_MODE_MAXIMUM)
        refPixel = nullptr;
    // The reference is indexed by the source band, not the destination band, so only that band has
    // to exist in it.
    if (refPixel != nullptr && srcBand >= int32_t(refPixel->getNumBands()))
        return SCI_STATUS_MISMATCH_NUMBANDS;
    const double threshold = fuzzyThreshold(16.0, magnification);
    dispatchType(type, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        T refValue{};
        const T* ref = nullptr;
        if (refPixel != nullptr) {
            // The bytes are taken as T without conversion, so the reference must hold this sample
            // in the band's own data type. refValue is local to the lambda, and ref stays valid
            // because the scan finishes inside it.
            refValue = loadValue<T>(refPixel->getSampleValuePtr(uint16_t(srcBand)));
            ref = &refValue;
        }
        scanBand<T>(mode, dest, uint16_t(destBand), src, uint16_t(srcBand), ref, threshold, cols, rows, mask);
    });
    return SC_STATUS_SUCCESS;
}

// True when no sample needs to be looked at, which lets the callers replace the scan by a plain
// copy. Modes 2 and 3 are excluded because they compare with the destination even without a
// reference. The mode is not otherwise checked here.
bool copiesEverything(int32_t mode, const SCIPixel* refPixel) noexcept
{
    return refPixel == nullptr && mode != MERGE_MODE_MINIMUM && mode != MERGE_MODE_MAXIMUM;
}

bool isWholePixelMode(int32_t mode) noexcept
{
    return mode == MERGE_MODE_EXACT || mode == MERGE_MODE_FUZZY;
}

// Merge steps 3 and 4, with the computed masks intersected with shape when it is given.
SCStatus mergeScanned(SCISceneBuffer& dest, int32_t mode, const SCISceneBuffer& src, const SCIPixel* refPixel,
                      double magnification, const SCIRunMask* shape)
{
    SCIRunMask mask;
    if (isWholePixelMode(mode)) {
        SCStatus status = buildMergeMaskImpl(mode, magnification, dest, -1, src, -1, refPixel, mask);
        // The mask is both operand and result: afterwards it holds the columns that pass the scan
        // and also lie in the shape.
        if (status == SC_STATUS_SUCCESS && shape != nullptr)
            status = mask.intersect(*shape, mask);
        if (status != SC_STATUS_SUCCESS)
            return status;
        return dest.copyFromMasked(src, mask);
    }
    // Each band is scanned and copied before the next. That order is harmless because the scan of
    // band b reads band b alone. On an error the loop stops, and the bands already handled stay
    // merged.
    for (uint16_t b = 0; b < dest.getNumBands(); ++b) {
        SCStatus status = buildMergeMaskImpl(mode, magnification, dest, b, src, b, refPixel, mask);
        if (status == SC_STATUS_SUCCESS && shape != nullptr)
            status = mask.intersect(*shape, mask);
        if (status == SC_STATUS_SUCCESS)
            status = dest.copyBandFromMasked(b, src, b, mask);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    return SC_STATUS_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

SCIPixelComparator::SCIPixelComparator(const SCIPixel& ref, uint16_t numBands, SCIDataType dataType,
                                       double threshold)
    : m_numBands(numBands), m_threshold(threshold)
{
    if (ref.getNumBands() < numBands)
        throw SCUtilException(SCI_STATUS_MISMATCH_NUMBANDS);
    // Only allocation failures are translated below; the exception for an unhandled data type
    // passes through the handler unchanged.
    try {
        switch (dataType) {
        case SCI_DATATYPE_UINT8:
        case SCI_DATATYPE_SINT8:
            m_u8.resize(numBands);
            for (uint16_t b = 0; b < numBands; ++b)
                m_u8[b] = loadValue<uint8_t>(ref.getSampleValuePtr(b));
            break;
        case SCI_DATATYPE_UINT16:
        // Signed samples are kept as their raw 16-bit pattern: -1 is stored as 65535 and becomes
        // -1 again when comparatorValues reads it as int16_t.
        case SCI_DATATYPE_SINT16:
            m_u16.resize(numBands);
            for (uint16_t b = 0; b < numBands; ++b)
                m_u16[b] = loadValue<uint16_t>(ref.getSampleValuePtr(b));
            break;
        case SCI_DATATYPE_FLOAT32:
            m_f32.resize(numBands);
            for (uint16_t b = 0; b < numBands; ++b)
                m_f32[b] = loadValue<float>(ref.getSampleValuePtr(b));
            break;
        default:
            throw SCUtilException(SC_STATUS_OUT_OF_RANGE);
        }
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
}

SCStatus buildMergeMask(int32_t mode, double magnification, const SCISceneBuffer& dest, int32_t destBand,
                        const SCISceneBuffer& src, int32_t srcBand, const SCIPixel* refPixel, SCIRunMask& mask) noexcept
{
    // The implementation can throw while this function is noexcept, so an exception that got past
    // the boundary would end the program.
    return statusBoundary(
        [&] { return buildMergeMaskImpl(mode, magnification, dest, destBand, src, srcBand, refPixel, mask); });
}

SCStatus SCISceneBuffer::merge(int32_t mode, const SCISceneBuffer& src, const SCIPixel* refPixel, double magnification)
{
    const SCStatus status = m_pixel.checkCompatible(src.m_pixel);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // Comes after the compatibility check, so incompatible buffers are refused on this short path
    // too.
    if (copiesEverything(mode, refPixel))
        return copyFrom(src);
    return statusBoundary([&] { return mergeScanned(*this, mode, src, refPixel, magnification, nullptr); });
}

SCStatus SCISceneBuffer::mergeWithMask(int32_t mode, const SCISceneBuffer& src, const SCIPixel* refPixel,
                                       SCIMaskSource& maskSource, const SCIScene& scene)
{
    const SCStatus status = m_pixel.checkCompatible(src.m_pixel);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // The shape is fetched before any sample is written, so a failing mask source leaves the
    // destination untouched. It lives on this stack frame and is passed on by pointer just for the
    // duration of the call.
    return statusBoundary([&] {
        SCIRunMask shape;
        const SCStatus shapeStatus = maskSource.getShapeMask(scene, shape);
        if (shapeStatus != SC_STATUS_SUCCESS)
            return shapeStatus;
        // With nothing to compare, the shape alone decides what is copied.
        if (copiesEverything(mode, refPixel))
            return copyFromMasked(src, shape);
        return mergeScanned(*this, mode, src, refPixel, scene.getMagnification(), &shape);
    });
}

namespace {

// Copies the runs of one row, clipped to [0, cols), from one band row to another.
void copyRowRuns(uint8_t* dst, const uint8_t* from, const SCIRunList& list, int32_t firstRun, uint32_t cols,
                 uint32_t bps) noexcept
{
    // Signed 64-bit arithmetic holds any 32-bit column count and lets negative run starts be
    // clipped. With 10 columns, run [-3,4] becomes [0,4] and run [8,20] becomes [8,9].
    const int64_t last = int64_t(cols) - 1;
    for (int32_t i = firstRun; i < list.getCount(); ++i) {
        const SCIRunList::Run& run = list.getRun(i);
        const int64_t start = std::max<int64_t>(run.start, 0);
        const int64_t end = std::min<int64_t>(run.end, last);
        if (start > last)
            break;  // runs ascend: nothing further lies inside
        // A run wholly left of column 0, such as [-5,-2], clips to start 0 and end -2. Without
        // this test the negative length would turn into a huge size_t.
        if (end < start)
            continue;
        // Ends are inclusive, hence the + 1: columns 0 to 4 at 2 bytes per sample move 10 bytes.
        // memmove also copes with overlapping rows.
        std::memmove(dst + size_t(start) * bps, from + size_t(start) * bps, size_t(end - start + 1) * bps);
    }
}

}  // namespace

SCStatus SCISceneBuffer::copyFromMasked(const SCISceneBuffer& src, const SCIRunMask& mask)
{
    const SCStatus status = m_pixel.checkCompatible(src.m_pixel);
    if (status != SC_STATUS_SUCCESS)
        return status;
    const uint32_t cols = std::min(m_windowNumCols, src.m_windowNumCols);
    // The mask may have fewer rows than the windows; rows beyond its end are not copied.
    const uint32_t rows = std::min({m_windowNumRows, src.m_windowNumRows, mask.getNumRows()});
    if (cols == 0)
        return SC_STATUS_SUCCESS;
    for (uint16_t b = 0; b < m_numBands; ++b) {
        // Compatible pixels share their sample sizes; the smaller keeps both rows in bounds.
        const uint32_t bps = std::min(m_bytesPerSample[b], src.m_bytesPerSample[b]);
        for (uint32_t r = 0; r < rows; ++r) {
            // A row without a run list has nothing to copy.
            const SCIRunList* list = mask.getRow(r);
            if (list == nullptr)
                continue;
            // Each side steps by its own total width, so buffers with different allocations still
            // line up at the upper-left corner of their windows.
            uint8_t* dst = static_cast<uint8_t*>(m_windowData[b]) + size_t(r) * m_totalNumCols * m_bytesPerSample[b];
            const uint8_t* from =
                static_cast<const uint8_t*>(src.m_windowData[b]) + size_t(r) * src.m_totalNumCols * src.m_bytesPerSample[b];
            copyRowRuns(dst, from, *list, 0, cols, bps);
        }
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCISceneBuffer::copyBandFromMasked(uint16_t dstBand, const SCISceneBuffer& src, uint16_t srcBand,
                                            const SCIRunMask& mask)
{
    // Both sides are addressed with one sample size, so the two bands must share their type.
    if (dstBand >= m_numBands || srcBand >= src.m_numBands)
        return SC_STATUS_OUT_OF_RANGE;
    // Only the two bands involved have to match, not the whole pixels, so a band can be copied to
    // a different band number or between buffers with different band counts.
    if (m_pixel.getSample(dstBand).getDataType() != src.m_pixel.getSample(srcBand).getDataType() ||
        m_bytesPerSample[dstBand] != src.m_bytesPerSample[srcBand])
        return SC_STATUS_OUT_OF_RANGE;
    const uint32_t cols = std::min(m_windowNumCols, src.m_windowNumCols);
    const uint32_t rows = std::min({m_windowNumRows, src.m_windowNumRows, mask.getNumRows()});
    if (cols == 0)
        return SC_STATUS_SUCCESS;
    const uint32_t bps = m_bytesPerSample[dstBand];
    for (uint32_t r = 0; r < rows; ++r) {
        const SCIRunList* list = mask.getRow(r);
        if (list == nullptr)
            continue;
        uint8_t* dst = static_cast<uint8_t*>(m_windowData[dstBand]) + size_t(r) * m_totalNumCols * bps;
        const uint8_t* from = static_cast<const uint8_t*>(src.m_windowData[srcBand]) + size_t(r) * src.m_totalNumCols * bps;
        // lowerBound picks the run to start from; copyRowRuns still clips every run it visits to
        // the window.
        copyRowRuns(dst, from, *list, list->lowerBound(0), cols, bps);
    }
    return SC_STATUS_SUCCESS;
}
