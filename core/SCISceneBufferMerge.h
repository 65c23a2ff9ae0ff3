#pragma once
// Merging one scene buffer onto another: a scan builds a run mask of the samples to copy, a
// masked copy moves just those runs. The merge operations themselves are members of
// SCISceneBuffer (merge, mergeWithMask, copyFromMasked, copyBandFromMasked).

#include <cstdint>
#include <vector>

#include "core/SCIDataType.h"
#include "core/SCUtilException.h"

class SCIPixel;
class SCIRunMask;
class SCISceneBuffer;

// Which source samples a merge copies onto the destination. Whole-pixel modes test all bands
// of a pixel together; per-band modes test and copy each band on its own.
//
//   0 exact       whole pixel  the source pixel differs from the reference in some band
//   1 fuzzy       whole pixel  the fuzzy no-data test, T = 16 x bands / min(mag, 1)
//   2 minimum     each band    the source sample is less than the destination's
//   3 maximum     each band    the source sample is greater than the destination's
//   4 band exact  each band    the source sample differs from the reference's
//   5 band fuzzy  each band    the fuzzy no-data test on the band, T = 16 / min(mag, 1)
//
// Fuzzy no-data test, with S the source, D the destination, N the reference and |X - N|^2 the
// sum over the bands of squared differences: the first rule that applies decides.
//   S == N in every band: not copied; D == N in every band: copied; |S - N|^2 > T: copied;
//   |D - N|^2 < T: copied; |S - N|^2 > 2 |D - N|^2: copied; otherwise not copied.
//
// Supported data types (the pixel's type for whole-pixel modes, the band's for per-band ones):
// modes 0 and 4: UINT8, SINT8, UINT16, SINT16 by bit equality, FLOAT32 by float equality (a
// NaN never equals); modes 1, 2, 3 and 5: UINT8 and SINT8 both compared as unsigned bytes,
// UINT16 unsigned, SINT16 signed, FLOAT32. Any other type or mode gives 3 when a scan is
// needed.
enum SCIMergeMode : int32_t {
    MERGE_MODE_EXACT = 0,
    MERGE_MODE_FUZZY = 1,
    MERGE_MODE_MINIMUM = 2,
    MERGE_MODE_MAXIMUM = 3,
    MERGE_MODE_BAND_EXACT = 4,
    MERGE_MODE_BAND_FUZZY = 5,
};

// The reference pixel of a whole-pixel scan, its band values held in the form the scan
// compares (unsigned 8-bit, 16-bit or 32-bit float, by data type), and the fuzzy threshold.
class SCIPixelComparator {
public:
    // Values of the first numBands bands of ref, read as dataType. Throws SCUtilException(8)
    // when memory is short, 3 for a data type the merge does not handle, 50018 when ref has
    // fewer than numBands bands.
    SCIPixelComparator(const SCIPixel& ref, uint16_t numBands, SCIDataType dataType, double threshold);

    uint16_t getNumBands() const noexcept { return m_numBands; }
    double getThreshold() const noexcept { return m_threshold; }
    const uint8_t* getUint8Values() const noexcept { return m_u8.data(); }
    const uint16_t* getUint16Values() const noexcept { return m_u16.data(); }
    const float* getFloat32Values() const noexcept { return m_f32.data(); }

private:
    uint16_t m_numBands;
    std::vector<uint8_t> m_u8;
    std::vector<uint16_t> m_u16;
    std::vector<float> m_f32;
    double m_threshold;
};

// Builds in mask the runs of the samples that mode copies from src onto dest, over the overlap
// of the two windows (aligned at their upper-left corners). destBand and srcBand are band
// numbers for a per-band scan, both -1 for a whole-pixel scan. refPixel may be null: then every
// pixel passes the reference modes (0, 1, 4, 5), and the modes 2 and 3 do not use it.
// magnification sets the fuzzy threshold (values above 1 count as 1).
// Returns 50016/50017/50018 when a whole-pixel scan meets incompatible pixels, 50016 when the
// two bands of a per-band scan differ in type, 50018 when refPixel has too few bands, 3 for one
// band number -1 and the other not, a band number outside its pixel, an unsupported mode or
// data type, and 8 when memory is short.
[[nodiscard]] SCStatus buildMergeMask(int32_t mode, double magnification, const SCISceneBuffer& dest,
                                      int32_t destBand, const SCISceneBuffer& src, int32_t srcBand,
                                      const SCIPixel* refPixel, SCIRunMask& mask) noexcept;
