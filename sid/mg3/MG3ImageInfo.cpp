/*
 * Checks the header values of an image, derives its wavelet subband sizes and subblock grids, and
 * answers geometry questions about single subblocks and about the image or its crop window at a
 * resolution level. The constructor refuses bad values through checkHeaderValues before it builds
 * the table, so the later methods can divide by the subblock size and narrow to 32 bits without
 * testing again. The table depends on the header values alone; copies rebuild it and equality
 * ignores it. The crop window and level offset are set afterwards, and both setters refresh the
 * cropped flag that isCropped reports.
 */
#include "sid/mg3/MG3ImageInfo.h"

#include <algorithm>
#include <new>

#include "core/SCLevelMath.h"
#include "sid/SIDDataTypes.h"
#include "sid/mg3/MG3Status.h"

namespace {

// With 31 levels this is 125, which also fits the 8-bit subband count of MG3ImageInfo.
constexpr int kMaxSubbands = 4 * MG3ImageInfo::kMaxLevels + 1;

// A size of 0 gives 0 blocks, so an empty subband gets an empty grid; 5 coefficients in blocks of
// 2 give (5 + 1) / 2 = 3.
uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The subband sizes and subblock grids of an image of the given size, levels and subblock size
// (levels <= kMaxLevels, S >= 1). False when a subband has more subblock rows or columns than a
// 16-bit count holds; the table is then incomplete.
bool layOutSubbands(uint32_t width, uint32_t height, int levels, uint32_t S, MG3SubbandInfo* out,
                    uint64_t& total)
{
    uint64_t w = width;
    uint64_t h = height;
    // Stores one subband and adds its subblocks to the total. The limit is tested before the
    // counts are narrowed to 16 bits, as a larger count would wrap there unnoticed.
    auto put = [&](int s, uint64_t sw, uint64_t sh) {
        uint64_t rows = ceilDiv(sh, S);
        uint64_t cols = ceilDiv(sw, S);
        if (rows > MG3ImageInfo::kMaxSubblocksAcross || cols > MG3ImageInfo::kMaxSubblocksAcross)
            return false;
        out[s].width = uint32_t(sw);
        out[s].height = uint32_t(sh);
        out[s].rows = uint16_t(rows);
        out[s].columns = uint16_t(cols);
        total += rows * cols;
        return true;
    };
    total = 0;
    // Runs from the finest level to the coarsest because a level splits the low-pass size left by
    // the level above it. A 5 x 3 image with one level gives subband 4 as 2 x 1, subband 3 as 3 x
    // 1, subband 2 as 2 x 2 and subband 1 as 3 x 2.
    for (int n = levels; n >= 1; --n) {
        // The odd coefficient goes to the low-pass half. A width of 1 therefore stays 1 from level
        // to level, while the high-pass half has width 0 and no subblocks.
        uint64_t lw = (w + 1) / 2, hw = w / 2;
        uint64_t lh = (h + 1) / 2, hh = h / 2;
        if (!put(4 * n, hw, hh) || !put(4 * n - 1, lw, hh) || !put(4 * n - 2, hw, lh) ||
            !put(4 * n - 3, lw, lh))
            return false;
        w = lw;
        h = lh;
    }
    // Without levels subband 0 is the full image; otherwise it has the size of subband 1, 3 x 2 in
    // the example above.
    return put(0, w, h);
}

// These codes need at least three bands, which checkHeaderValues enforces.
bool isThreeBandTransform(uint8_t code) { return code == 4 || code == 7 || code == 10 || code == 13; }

}  // namespace

bool MG3ImageHeaderValues::operator==(const MG3ImageHeaderValues& o) const
{
    // MG3ImageInfo::equals relies on this for the header part, so a field added to the struct has
    // to be added here too.
    return imageId == o.imageId && width == o.width && height == o.height &&
           numLevels == o.numLevels && numBands == o.numBands &&
           planesPerBand == o.planesPerBand && subblockSize == o.subblockSize &&
           dataType == o.dataType && minValue == o.minValue && maxValue == o.maxValue &&
           colorCode == o.colorCode && infoByte1 == o.infoByte1 &&
           colorTransform == o.colorTransform && infoWord3 == o.infoWord3 &&
           infoByte2 == o.infoByte2 && infoByte3 == o.infoByte3;
}

// The order of the tests matters: the level limit keeps the layout inside its fixed table, and the
// subblock size must be known to be non-zero before the layout divides by it.
SCStatus MG3ImageInfo::checkHeaderValues(const MG3ImageHeaderValues& v) noexcept
{
    if (v.width < 1 || v.width > kMaxDimension || v.height < 1 || v.height > kMaxDimension)
        return MG3_STATUS_READ_ERROR;
    if (v.numLevels > kMaxLevels || v.numBands < 1 || v.planesPerBand != kPlanesPerBand)
        return MG3_STATUS_READ_ERROR;
    if (v.subblockSize < 2 || v.subblockSize % 2 != 0)
        return MG3_STATUS_READ_ERROR;
    if (isThreeBandTransform(v.colorTransform) && v.numBands < 3)
        return MG3_STATUS_READ_ERROR;
    // A scratch table on the stack: the layout is run just to learn whether the grids fit, and
    // without a heap allocation the function can stay noexcept. For example, a width of 4194240
    // without levels passes with subblocks of 64 (65535 columns), and one more pixel is refused.
    MG3SubbandInfo table[kMaxSubbands];
    uint64_t total = 0;
    if (!layOutSubbands(v.width, v.height, v.numLevels, v.subblockSize, table, total))
        return MG3_STATUS_READ_ERROR;
    return SC_STATUS_SUCCESS;
}

MG3ImageInfo::MG3ImageInfo(const MG3ImageHeaderValues& values) : m_values(values)
{
    if (checkHeaderValues(values) != SC_STATUS_SUCCESS)
        throw SCUtilException(MG3_STATUS_READ_ERROR);
    m_precision = sidPrecision(values.dataType);
    m_crop.x0 = 0;
    m_crop.y0 = 0;
    // The check above limits both dimensions to 1 to 2^31 - 1, so the subtraction cannot wrap and
    // the result fits the signed coordinate.
    m_crop.x1 = int32_t(values.width - 1);
    m_crop.y1 = int32_t(values.height - 1);
    buildSubbandTable();
}

MG3ImageInfo::MG3ImageInfo(const MG3ImageInfo& other)
    : m_values(other.m_values),
      m_precision(other.m_precision),
      m_extraWord1(other.m_extraWord1),
      m_extraWord2(other.m_extraWord2),
      m_crop(other.m_crop),
      m_levelOffset(other.m_levelOffset),
      m_cropped(other.m_cropped),
      m_shortValues(other.m_shortValues),
      m_planesetOrdering(other.m_planesetOrdering),
      m_planeLayout(other.m_planeLayout)
{
    // The table is held by a unique_ptr and cannot be copied member by member. Rebuilding it also
    // sets the subband count and subblock total, which the initializer list leaves out.
    buildSubbandTable();
}

MG3ImageInfo& MG3ImageInfo::operator=(const MG3ImageInfo& other)
{
    if (this != &other) {
        // The copy is made first because it is the step that can throw; if it does, this object
        // still has its old values and table.
        MG3ImageInfo copy(other);
        m_values = copy.m_values;
        m_precision = copy.m_precision;
        m_extraWord1 = copy.m_extraWord1;
        m_extraWord2 = copy.m_extraWord2;
        m_numSubbands = copy.m_numSubbands;
        m_totalSubblocks = copy.m_totalSubblocks;
        m_subbands = std::move(copy.m_subbands);
        m_crop = copy.m_crop;
        m_levelOffset = copy.m_levelOffset;
        m_cropped = copy.m_cropped;
        m_shortValues = copy.m_shortValues;
        m_planesetOrdering = copy.m_planesetOrdering;
        m_planeLayout = copy.m_planeLayout;
    }
    return *this;
}

MG3ImageInfo::~MG3ImageInfo() = default;

void MG3ImageInfo::buildSubbandTable()
{
    // At most 4 x 31 + 1 = 125, so the narrowing loses nothing.
    m_numSubbands = uint8_t(4 * m_values.numLevels + 1);
    // The non-throwing new lets a failed allocation be reported as an SCUtilException with a
    // status, like the other constructor failures.
    m_subbands.reset(new (std::nothrow) MG3SubbandInfo[m_numSubbands]);
    if (!m_subbands)
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    // The values were checked when the first of the copies was made.
    layOutSubbands(m_values.width, m_values.height, m_values.numLevels, m_values.subblockSize,
                   m_subbands.get(), m_totalSubblocks);
}

// The precision, subband count, subblock total and table are left out since they follow from the
// header values. A new stored field must be added here, in the copy constructor and in the
// assignment.
bool MG3ImageInfo::equals(const MG3ImageInfo& o) const
{
    return m_values == o.m_values && m_extraWord1 == o.m_extraWord1 &&
           m_extraWord2 == o.m_extraWord2 && m_crop.x0 == o.m_crop.x0 &&
           m_crop.y0 == o.m_crop.y0 && m_crop.x1 == o.m_crop.x1 && m_crop.y1 == o.m_crop.y1 &&
           m_levelOffset == o.m_levelOffset && m_cropped == o.m_cropped &&
           m_shortValues == o.m_shortValues && m_planesetOrdering == o.m_planesetOrdering &&
           m_planeLayout == o.m_planeLayout;
}

// A subband that does not exist gives 0, which is also the number of a first subblock, so callers
// have to check the subband themselves. Row and column are not checked. Inside a grid the largest
// number is 65535 x 65535 - 1, which fits 32 bits.
uint32_t MG3ImageInfo::getSubblockIndex(uint8_t subband, uint32_t row, uint32_t column) const
{
    if (subband >= m_numSubbands)
        return 0;
    return column + row * uint32_t(m_subbands[subband].columns);
}

bool MG3ImageInfo::getSubblockRowCol(uint8_t subband, uint32_t number, uint32_t& row,
                                     uint32_t& column) const
{
    row = column = 0;
    // The test for zero columns also protects the division below.
    if (subband >= m_numSubbands || m_subbands[subband].columns == 0)
        return false;
    const MG3SubbandInfo& sb = m_subbands[subband];
    row = number / sb.columns;
    column = number % sb.columns;
    // A number past the last row gives false but leaves the computed position in place: in a grid
    // of 2 rows and 3 columns, number 7 gives row 2, column 1 and false.
    return row < sb.rows;
}

bool MG3ImageInfo::getSubblockSize(uint8_t subband, uint32_t number, uint32_t& width,
                                   uint32_t& height) const
{
    width = height = 0;
    uint32_t row, column;
    if (!getSubblockRowCol(subband, number, row, column))
        return false;
    const MG3SubbandInfo& sb = m_subbands[subband];
    uint64_t S = m_values.subblockSize;
    // In a subband 5 wide with S = 2, column 2 is the last and gets 5 - 4 = 1. If the width is a
    // multiple of S, the same subtraction gives a full S.
    width = uint32_t(column + 1u == sb.columns ? sb.width - column * S : S);
    height = uint32_t(row + 1u == sb.rows ? sb.height - row * S : S);
    return true;
}

bool MG3ImageInfo::getSubblockRect(uint8_t subband, uint32_t number, SCIRect& rect) const
{
    rect = SCIRect();
    uint32_t row, column;
    if (!getSubblockRowCol(subband, number, row, column))
        return false;
    const MG3SubbandInfo& sb = m_subbands[subband];
    uint64_t S = m_values.subblockSize;
    uint64_t x0 = column * S, y0 = row * S;
    rect.x0 = int32_t(x0);
    rect.y0 = int32_t(y0);
    // The edge is cut to the subband before 1 is subtracted, since the rectangle is inclusive:
    // with S = 2 and width 5, column 2 covers min(6, 5) - 1 = 4, that is 4 to 4.
    rect.x1 = int32_t(std::min<uint64_t>(x0 + S, sb.width) - 1);
    rect.y1 = int32_t(std::min<uint64_t>(y0 + S, sb.height) - 1);
    return true;
}

// A positive level reduces and a negative one enlarges. The result is put together in a local
// rectangle, so the caller's stays empty on overflow.
SCStatus MG3ImageInfo::getLevelRect(int32_t level, bool addOffset, bool cropped, SCIRect& rect) const
{
    rect = SCIRect();
    // Levels beyond +-100 scale every size to 1 or overflow alike; clamping keeps the sums exact.
    const int64_t offsetLevel = std::clamp<int64_t>(int64_t(level) + m_levelOffset, -100, 100);
    const int32_t scale = addOffset ? int32_t(offsetLevel) : std::clamp<int32_t>(level, -100, 100);
    const int32_t width = int32_t(m_values.width);
    const int32_t height = int32_t(m_values.height);
    // The window lies inside the image, so nothing overflows when the image's size does not.
    if (shiftLeftOverflows(width, scale) || shiftLeftOverflows(height, scale))
        return MG3_STATUS_INTEGER_OVERFLOW;
    SCIRect base = m_crop;
    if (!cropped) {
        base.x0 = base.y0 = 0;
        base.x1 = width - 1;
        base.y1 = height - 1;
    }
    SCIRect r;
    r.x0 = floorShiftRight(base.x0, scale);
    r.y0 = floorShiftRight(base.y0, scale);
    // The size comes from the number of columns, not from scaling the right edge, so it does not
    // depend on where the window starts. A window from 5 to 12 at scale 1 starts at 2, is 8 / 2 =
    // 4 wide and ends at 5.
    r.x1 = r.x0 + ceilShiftRight(int32_t(base.getNumCols()), scale) - 1;
    r.y1 = r.y0 + ceilShiftRight(int32_t(base.getNumRows()), scale) - 1;
    // The test level can differ in sign from the scale: for a cropped request at level 1 without
    // addOffset and an offset of 2, the scale is 1 but the test level is -1, so the clipping
    // applies.
    int64_t testLevel = level;
    if (!cropped && addOffset)
        testLevel = int64_t(level) + m_levelOffset;
    else if (cropped && !addOffset)
        testLevel = int64_t(level) - m_levelOffset;
    if (testLevel < 0) {
        r.x1 = std::min(r.x1, ceilShiftRight(width, scale) - 1);
        r.y1 = std::min(r.y1, ceilShiftRight(height, scale) - 1);
    }
    rect = r;
    return SC_STATUS_SUCCESS;
}

SCStatus MG3ImageInfo::setCropRect(const SCIRect& rect)
{
    // The signed tests come first: once x0 >= 0 and x0 <= x1 hold, x1 is not negative and its cast
    // to unsigned keeps its value. In an image 100 wide, x1 = 99 is accepted and 100 refused.
    if (rect.x0 < 0 || rect.y0 < 0 || rect.x0 > rect.x1 || rect.y0 > rect.y1 ||
        uint32_t(rect.x1) >= m_values.width || uint32_t(rect.y1) >= m_values.height)
        return MG3_STATUS_FORMAT_ERROR;
    m_crop = rect;
    updateCropped();
    return SC_STATUS_SUCCESS;
}

SCStatus MG3ImageInfo::setCropLevel(uint8_t level)
{
    if (level > m_values.numLevels)
        return MG3_STATUS_FORMAT_ERROR;
    // The level count is at most 31, so the signed byte holds the value.
    m_levelOffset = int8_t(level);
    updateCropped();
    return SC_STATUS_SUCCESS;
}

void MG3ImageInfo::updateCropped()
{
    // A level offset alone makes the image cropped, even when the window covers it whole.
    m_cropped = m_levelOffset != 0 || m_crop.x0 != 0 || m_crop.y0 != 0 ||
                uint32_t(m_crop.x1) + 1u != m_values.width ||
                uint32_t(m_crop.y1) + 1u != m_values.height;
}
