/*
 * Builds the index of an MG2 image by reading its header and subband tables from a stream, then
 * answers geometry questions from memory. readIndex fills the base class in a fixed order: image
 * info, then region, then one subband slot at a time, because setting the image info resets the
 * other two. Later queries combine the region with the level offset and use no I/O. Level
 * arithmetic is done in 64 bits and narrowed to 32 bits after range checks. A clone shares nothing
 * with its source: it duplicates the stream, owns the copy and reads the tables again.
 */
#include "sid/mg2/MG2FileDBInfo.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"
#include "sid/mg2/MG2FileHeader.h"
#include "sid/mg2/MG2Status.h"

namespace {

constexpr int64_t INT32_LIMIT = std::numeric_limits<int32_t>::max();

// value >> shift for shift >= 0 (any size), value << -shift otherwise; false when the result
// leaves the signed 32-bit range. value >= 0.
bool shiftToLevel(int64_t value, int64_t shift, int64_t& out)
{
    // A shift as wide as the type is undefined in C++, so large levels give 0 directly.
    if (shift >= 0) {
        out = shift >= 63 ? 0 : value >> shift;
        return true;
    }
    // Zero fits at any magnification, so it must be handled before the limit below, which would
    // otherwise reject an origin of 0 at level -32.
    if (value == 0) {
        out = 0;
        return true;
    }
    // Any value of at least 1 shifted by 32 or more passes the limit. Stopping at 31 also keeps a
    // full 32-bit width inside the 64-bit result.
    if (-shift > 31)
        return false;
    out = value << -shift;
    return out <= INT32_LIMIT;
}

// Division truncates towards zero, which already rounds a negative value up: -3 gives -1 and -4
// gives -2. Adding 1 first, as for positive values, would turn -4 into -1.
int64_t ceilHalf(int64_t v) { return v >= 0 ? (v + 1) / 2 : -((-v) / 2); }

// One axis of getChildRegion.
void childRange(int64_t p0, int64_t p1, int64_t parentSize, bool high, int32_t& start, int32_t& end)
{
    int64_t s = ceilHalf(p0 - (high ? 5 : 3));
    int64_t e = (p1 + 3) / 2;
    // The widening counts from the unclipped start, so it must precede the clipping. For p0 = p1 =
    // 0 on a low axis of 100, s = -1 and e = 1 become -1 to 3, then 0 to 3: fewer than five
    // samples can remain at an edge.
    e = std::max(e, s + 4);
    s = std::max<int64_t>(s, 0);
    const int64_t childSize = high ? parentSize / 2 : (parentSize + 1) / 2;
    // A high-pass child of a one-sample parent has size 0, so the end becomes -1 and the range is
    // empty.
    e = std::min(e, childSize - 1);
    start = int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_LIMIT));
    end = int32_t(std::clamp<int64_t>(e, INT32_MIN, INT32_LIMIT));
}

}  // namespace

MG2DBInfo::~MG2DBInfo() = default;

void MG2DBInfo::getVersion(uint8_t& major, uint8_t& minor, uint8_t& third) const noexcept
{
    major = m_version[0];
    minor = m_version[1];
    third = m_version[2];
}

MG2SubbandInfo* MG2DBInfo::getSubband(uint32_t index) const noexcept
{
    return index < m_subbands.size() ? m_subbands[index].get() : nullptr;
}

void MG2DBInfo::setImageInfo(uint32_t width, uint32_t height, uint32_t numLevels, uint32_t numBands,
                             uint8_t major, uint8_t minor, uint8_t third)
{
    m_width = width;
    m_height = height;
    m_numLevels = numLevels;
    m_numBands = numBands;
    m_version[0] = major;
    m_version[1] = minor;
    m_version[2] = third;
    // Any earlier region is dropped here, so setRegion has to be called afterwards. The dither
    // flag is left as it was.
    m_hasRegion = false;
    m_region = SCIRect{0, 0, int32_t(width) - 1, int32_t(height) - 1};
    m_levelOffset = 0;
    m_subbands.clear();
    m_subbands.resize(3 * size_t(numLevels) + 1);
}

void MG2DBInfo::setRegion(const SCIRect& region, int32_t levelOffset) noexcept
{
    m_hasRegion = true;
    m_region = region;
    m_levelOffset = levelOffset;
}

void MG2DBInfo::setSubband(uint32_t index, std::unique_ptr<MG2SubbandInfo> subband)
{
    // An index beyond the slots made by setImageInfo throws std::out_of_range.
    m_subbands.at(index) = std::move(subband);
}

SCStatus MG2DBInfo::getImageRectAtLevel(int32_t level, SCIRect& rect) const noexcept
{
    // 64-bit throughout: at a magnification of 2^20 the shifted sizes pass 32 bits.
    const int64_t x0 = m_region.x0, y0 = m_region.y0;
    const int64_t w = m_region.getNumCols(), h = m_region.getNumRows();
    int64_t nx0, ny0, nx1, ny1;
    if (level < 0) {
        int64_t sw, sh;
        if (!shiftToLevel(x0, level, nx0) || !shiftToLevel(y0, level, ny0) ||
            !shiftToLevel(w, level, sw) || !shiftToLevel(h, level, sh))
            return SC_STATUS_OUT_OF_RANGE;
        nx1 = nx0 + sw - 1;
        ny1 = ny0 + sh - 1;
    } else {
        // The distance to the last pixel is shifted, not the size, so a partly covered pixel still
        // counts: w = 5 at level 1 gives 4 >> 1 = 2, hence three columns. Shifting it apart from
        // the origin makes the size independent of where the region starts.
        int64_t dx, dy;
        (void)shiftToLevel(x0, level, nx0);
        (void)shiftToLevel(y0, level, ny0);
        (void)shiftToLevel(w - 1, level, dx);
        (void)shiftToLevel(h - 1, level, dy);
        nx1 = nx0 + dx;
        ny1 = ny0 + dy;
    }

    // Never past the full image at the absolute level.
    const int64_t k = int64_t(level) + m_levelOffset;
    int64_t lastCol, lastRow;
    if (k < 0) {
        int64_t fw, fh;
        if (!shiftToLevel(m_width, k, fw) || !shiftToLevel(m_height, k, fh))
            return SC_STATUS_OUT_OF_RANGE;
        lastCol = fw - 1;
        lastRow = fh - 1;
    } else {
        (void)shiftToLevel(int64_t(m_width) - 1, k, lastCol);
        (void)shiftToLevel(int64_t(m_height) - 1, k, lastRow);
    }
    // This can leave the end before the start. Such an empty rectangle is still returned with
    // success, so callers have to allow for it.
    nx1 = std::min(nx1, lastCol);
    ny1 = std::min(ny1, lastRow);
    if (nx1 > INT32_LIMIT || ny1 > INT32_LIMIT || nx1 - nx0 + 1 > INT32_LIMIT ||
        ny1 - ny0 + 1 > INT32_LIMIT)
        return SC_STATUS_OUT_OF_RANGE;
    rect = SCIRect{int32_t(nx0), int32_t(ny0), int32_t(nx1), int32_t(ny1)};
    return SC_STATUS_SUCCESS;
}

SCStatus MG2DBInfo::getDimsAtLevel(int32_t level, uint32_t& width, uint32_t& height) const noexcept
{
    SCIRect rect;
    const SCStatus status = getImageRectAtLevel(level, rect);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // An empty rectangle may have a negative extent, which would become a huge unsigned number
    // without the clamp.
    width = uint32_t(std::max<int64_t>(rect.getNumCols(), 0));
    height = uint32_t(std::max<int64_t>(rect.getNumRows(), 0));
    return SC_STATUS_SUCCESS;
}

SCStatus MG2DBInfo::getSceneRect(const SCIRect& scene, int32_t level, SCIRect& out,
                                 int32_t& outLevel) const noexcept
{
    SCIRect image;
    const SCStatus status = getImageRectAtLevel(level, image);
    if (status != SC_STATUS_SUCCESS)
        return status;
    const int64_t absolute = int64_t(level) + m_levelOffset;
    if (absolute > INT32_LIMIT)
        return SC_STATUS_OUT_OF_RANGE;
    // Scene coordinates count from the upper-left corner of the presented image: columns 0 to 9 of
    // an image starting at 100 become 100 to 109. The 64-bit sums cannot wrap, and once the
    // containment test passes they fit 32 bits.
    const int64_t x0 = int64_t(scene.x0) + image.x0, y0 = int64_t(scene.y0) + image.y0;
    const int64_t x1 = int64_t(scene.x1) + image.x0, y1 = int64_t(scene.y1) + image.y0;
    if (isRectEmpty(scene) || x0 < image.x0 || y0 < image.y0 || x1 > image.x1 || y1 > image.y1)
        return MG2_STATUS_SCENE_OUTSIDE;
    out = SCIRect{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    outLevel = int32_t(absolute);
    return SC_STATUS_SUCCESS;
}

SCStatus MG2DBInfo::openStream() { return SC_STATUS_SUCCESS; }

SCStatus MG2DBInfo::closeStream() { return SC_STATUS_SUCCESS; }

MG2FileDBInfo::MG2FileDBInfo(SCIOStreamInf& stream, bool dither, bool keepOpen,
                             bool cacheBlockSets) noexcept
    : m_stream(&stream), m_keepOpen(keepOpen), m_cacheBlockSets(cacheBlockSets)
{
    setDither(dither);
}

MG2FileDBInfo::~MG2FileDBInfo()
{
    // A stream supplied by the caller is left in its current state; only a clone's duplicate is
    // closed and deleted.
    if (m_ownsStream)
        (void)closeAndDeleteStream(m_stream);
}

SCStatus MG2FileDBInfo::openStream()
{
    if (m_stream->isOpen())
        return SC_STATUS_SUCCESS;
    return m_stream->open() == SC_STATUS_SUCCESS ? SC_STATUS_SUCCESS : MG2_STATUS_IO_ERROR;
}

SCStatus MG2FileDBInfo::closeStream()
{
    // Opens are not counted, so a single close ends access even after several openStream calls.
    if (m_keepOpen || !m_stream->isOpen())
        return SC_STATUS_SUCCESS;
    return m_stream->close() == SC_STATUS_SUCCESS ? SC_STATUS_SUCCESS : MG2_STATUS_IO_ERROR;
}

SCStatus MG2FileDBInfo::readIndex()
{
    SCStatus status = openStream();
    if (status != SC_STATUS_SUCCESS)
        return status;
    status = readIndexFromStream();
    // The stream is closed after a failed read too, and the read's status takes precedence over
    // that of the close.
    const SCStatus closed = closeStream();
    return status != SC_STATUS_SUCCESS ? status : closed;
}

SCStatus MG2FileDBInfo::readIndexFromStream()
{
    SCStatus status = SC_STATUS_SUCCESS;
    const int64_t size = getStreamSize(*m_stream);
    if (size < 0)
        return MG2_STATUS_IO_ERROR;
    m_fileSize = uint64_t(size);

    MG2FileHeader header;
    status = readMG2FileHeader(*m_stream, header);
    if (status != SC_STATUS_SUCCESS)
        return status;
    m_metadataOffset = header.metadataOffset;
    setImageInfo(header.width, header.height, header.numLevels, header.numBands,
                 header.majorVersion, header.minorVersion, header.thirdVersion);
    if (header.hasRegion)
        setRegion(header.region, header.levelOffset);

    const std::vector<uint32_t>& offsets = header.subbandOffsets;
    for (size_t i = 0; i < offsets.size(); ++i) {
        const uint64_t offset = offsets[i];
        if (offset == 0)
            continue;
        if (m_stream->seek(int64_t(offset), SCIOSeekDir::Begin) != SC_STATUS_SUCCESS)
            return MG2_STATUS_IO_ERROR;
        MG2SubbandHeader subbandHeader;
        status = readMG2SubbandHeader(*m_stream, subbandHeader);
        if (status != SC_STATUS_SUCCESS)
            return status;
        if (subbandHeader.numBlocks == 0)
            continue;

        // The subband's data runs up to the next subband's header, the last one's to the end
        // of the file; never past the file.
        uint64_t end = m_fileSize;
        // Zero offsets are skipped: with offsets 100, 0 and 300, the data of subband 0 ends at
        // 300.
        for (size_t next = i + 1; next < offsets.size(); ++next)
            if (offsets[next] != 0) {
                end = std::min<uint64_t>(offsets[next], m_fileSize);
                break;
            }
        auto subband = std::make_unique<MG2FileSubbandInfo>(*this, int32_t(i), offset);
        status = subband->readBlockTable(subbandHeader, end, m_cacheBlockSets);
        if (status != SC_STATUS_SUCCESS)
            return status;
        // The slot is filled only after its block table was accepted. After a failure the earlier
        // subbands remain set, so success has to be checked before the index is used.
        setSubband(uint32_t(i), std::move(subband));
    }
    return SC_STATUS_SUCCESS;
}

bool MG2FileDBInfo::reserveCachedBandBytes(uint64_t bytes) noexcept
{
    // Comparing with the remaining room avoids overflow in a sum, and the first test keeps that
    // subtraction from wrapping. With a file of 1000 bytes and 900 counted, 100 more are accepted
    // and 101 refused.
    if (m_cachedBandBytes > m_fileSize || bytes > m_fileSize - m_cachedBandBytes)
        return false;
    m_cachedBandBytes += bytes;
    return true;
}

std::unique_ptr<MG2DBInfo> MG2FileDBInfo::clone() const
{
    SCIOStreamInf* copy = m_stream->duplicate();
    if (copy == nullptr)
        return nullptr;
    std::unique_ptr<MG2FileDBInfo> index;
    try {
        index = std::make_unique<MG2FileDBInfo>(*copy, getDither(), m_keepOpen, m_cacheBlockSets);
    } catch (...) {
        // The new index does not own the duplicate yet, so it has to be deleted by hand here.
        delete copy;
        return nullptr;
    }
    // From here on the index's destructor releases the duplicate, which covers the failure return
    // below.
    index->m_ownsStream = true;
    SCStatus status = SC_STATUS_SUCCESS;
    try {
        // The stream is opened first so that it can be positioned at byte 0. readIndex then finds
        // it open and reads the header from that position.
        status = index->openStream();
        if (status == SC_STATUS_SUCCESS)
            status = copy->seek(0, SCIOSeekDir::Begin);
        if (status == SC_STATUS_SUCCESS)
            status = index->readIndex();
    } catch (...) {
        status = SC_STATUS_FAILURE;
    }
    if (status != SC_STATUS_SUCCESS)
        return nullptr;
    return index;
}

void getChildRegion(SCIRect& out, const SCIRect& parent, int32_t parentWidth, int32_t parentHeight,
                    bool xHigh, bool yHigh) noexcept
{
    // The axes are independent and their bounds are passed by value, so out may be the parent
    // rectangle itself.
    childRange(parent.x0, parent.x1, parentWidth, xHigh, out.x0, out.x1);
    childRange(parent.y0, parent.y1, parentHeight, yHigh, out.y0, out.y1);
}
