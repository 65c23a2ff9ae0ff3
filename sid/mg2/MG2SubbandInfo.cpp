/*
 * Locates and loads the blocks of one subband. readBlockTable reads all block records once, checks
 * them, and passes the rectangles to buildCoordinateIndex, which cuts both axes at the block edges
 * and notes in a sparse grid which block starts in which cell. getGridRange and lookupBlock then
 * answer position queries from that grid without touching the file. loadBlockSet reads a single
 * block's band headers on demand and either caches the result or hands it to the caller. All reads
 * seek on the owner's shared stream, so none relies on the position left by another.
 */
#include "sid/mg2/MG2SubbandInfo.h"

#include <algorithm>
#include <cstring>

#include "io/SCIOStreamInf.h"
#include "io/SCIOStreamReader.h"
#include "sid/mg2/MG2FileDBInfo.h"
#include "sid/mg2/MG2FileHeader.h"
#include "sid/mg2/MG2Status.h"

namespace {

// The block records start this many bytes after the subband's offset.
constexpr uint64_t SUBBAND_HEADER_BYTES = 8;

// A record holds one 32-bit offset per band and four rectangle coordinates: 3 bands make 4 * 7 =
// 28 bytes. The 64-bit arithmetic keeps a large band count from wrapping.
uint64_t blockRecordBytes(uint32_t numBands) { return 4 * (uint64_t(numBands) + 4); }

// The position of value in a sorted array that holds it.
uint32_t positionOf(const std::vector<uint32_t>& sorted, uint32_t value)
{
    // Valid only for values known to be present; for others it gives the place where they would be
    // inserted.
    return uint32_t(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

// 0 and every start and end + 1 of the blocks on one axis, sorted without repeats. The values
// are sorted first, so that every insertion appends or finds its value at the end: hostile
// block orders cost n log n, not the square of the block count.
std::vector<uint32_t> makeBoundaries(const std::vector<SCIRect>& rects, bool columns)
{
    std::vector<uint32_t> values;
    values.reserve(2 * rects.size());
    for (const SCIRect& r : rects) {
        values.push_back(uint32_t(columns ? r.x0 : r.y0));
        // Converted to unsigned before the addition, so an end of INT32_MAX does not overflow.
        values.push_back(uint32_t(columns ? r.x1 : r.y1) + 1);
    }
    std::sort(values.begin(), values.end());
    // The first element is the leading 0, which is why count starts at 1. Blocks on 10 to 19 and
    // 20 to 29 give 0, 10, 20, 30, and the first interval is a gap.
    std::vector<uint32_t> boundaries(values.size() + 1, 0);
    uint32_t count = 1;
    for (uint32_t v : values)
        count = insertSortedUnique(count, boundaries.data(), v);
    boundaries.resize(count);
    return boundaries;
}

}  // namespace

// The caller must provide room for count + 1 elements. Returns the new count, which is unchanged
// if the value was already there.
uint32_t insertSortedUnique(uint32_t count, uint32_t* array, uint32_t value) noexcept
{
    if (count == 0 || value > array[count - 1]) {
        array[count] = value;
        return count + 1;
    }
    // The value is at most the last element here, so the search always finds a position inside the
    // array and reading it is valid.
    uint32_t* const end = array + count;
    uint32_t* const at = std::lower_bound(array, end, value);
    if (*at == value)
        return count;
    // The tail moves up by one onto itself, so it has to be copied from the back.
    std::copy_backward(at, end, end + 1);
    *at = value;
    return count + 1;
}

// count is the number of intervals, so the array holds count + 1 boundaries. Values outside are
// clamped to the first or last interval: with 0, 64, 128 and count 2, the value 64 gives 1, -5
// gives 0 and 200 gives 1. Callers that care must test for the clamping themselves, as
// getGridRange does.
uint32_t findInterval(uint32_t count, const uint32_t* boundaries, int64_t value) noexcept
{
    if (count == 0 || value <= int64_t(boundaries[0]))
        return 0;
    if (value >= int64_t(boundaries[count]))
        return count - 1;
    uint32_t low = 0, high = count;  // boundaries[low] <= value < boundaries[high]
    while (high - low > 1) {
        const uint32_t mid = low + (high - low) / 2;
        if (int64_t(boundaries[mid]) <= value)
            low = mid;
        else
            high = mid;
    }
    return low;
}

MG2SubbandInfo::MG2SubbandInfo(int32_t subbandIndex) noexcept : m_subbandIndex(subbandIndex) {}

MG2SubbandInfo::~MG2SubbandInfo() = default;

// Expects rectangles with non-negative, ordered corners; readBlockTable checks that beforehand.
SCStatus MG2SubbandInfo::buildCoordinateIndex(uint8_t ditherColOffset, uint8_t ditherRowOffset,
                                              const std::vector<SCIRect>& rects)
{
    m_ditherOffsets[0] = ditherColOffset;
    m_ditherOffsets[1] = ditherRowOffset;
    m_numBlocks = uint32_t(rects.size());

    // Sorting once keeps hostile block orders from costing quadratic time.
    m_colBoundaries = makeBoundaries(rects, true);
    m_rowBoundaries = makeBoundaries(rects, false);

    // A grid of r x c blocks, with gaps between all of them and before the first, has at most
    // (2r + 1) x (2c + 1) <= 9N cells; more means the rectangles are scattered, and walking or
    // storing their cells would cost the square of the block count.
    const uint64_t cells = uint64_t(getNumGridRows()) * getNumGridCols();
    // Tested before the grid is allocated, so its size stays proportional to the number of blocks.
    if (cells > 9 * uint64_t(m_numBlocks) + 16)
        return MG2_STATUS_READ_ERROR;

    m_boundingRect = SCIRect();
    if (!rects.empty()) {
        m_boundingRect = rects[0];
        for (const SCIRect& r : rects) {
            m_boundingRect.x0 = std::min(m_boundingRect.x0, r.x0);
            m_boundingRect.y0 = std::min(m_boundingRect.y0, r.y0);
            m_boundingRect.x1 = std::max(m_boundingRect.x1, r.x1);
            m_boundingRect.y1 = std::max(m_boundingRect.y1, r.y1);
        }
    }

    // Rows start out empty and get their cells when the first block lands in them; rows that are
    // only gaps cost nothing.
    m_grid.assign(getNumGridRows(), std::vector<uint32_t>());
    for (uint32_t i = 0; i < m_numBlocks; ++i) {
        const uint32_t row = positionOf(m_rowBoundaries, uint32_t(rects[i].y0));
        const uint32_t col = positionOf(m_colBoundaries, uint32_t(rects[i].x0));
        std::vector<uint32_t>& gridRow = m_grid[row];
        if (gridRow.empty())
            gridRow.assign(getNumGridCols(), 0);
        // Stored as block number plus one, since 0 marks a cell where no block starts. If two
        // blocks share a top-left corner, the later one replaces the earlier.
        gridRow[col] = i + 1;
    }
    return SC_STATUS_SUCCESS;
}

// Gives the inclusive range of cells a rectangle touches. The four outputs are meaningful only
// when the result is true.
bool MG2SubbandInfo::getGridRange(const SCIRect& rect, uint32_t& firstRow, uint32_t& lastRow,
                                  uint32_t& firstCol, uint32_t& lastCol) const noexcept
{
    if (isRectEmpty(rect) || m_numBlocks == 0)
        return false;
    const uint32_t rows = getNumGridRows(), cols = getNumGridCols();
    firstRow = findInterval(rows, m_rowBoundaries.data(), rect.y0);
    lastRow = findInterval(rows, m_rowBoundaries.data(), rect.y1);
    firstCol = findInterval(cols, m_colBoundaries.data(), rect.x0);
    lastCol = findInterval(cols, m_colBoundaries.data(), rect.x1);
    // The cells' own extent, which the outermost intervals may not reach.
    const int64_t cx0 = m_colBoundaries[firstCol], cy0 = m_rowBoundaries[firstRow];
    const int64_t cx1 = int64_t(m_colBoundaries[lastCol + 1]) - 1;
    const int64_t cy1 = int64_t(m_rowBoundaries[lastRow + 1]) - 1;
    // Filters out what findInterval clamped: with column boundaries 0, 64, 128, a rectangle on 200
    // to 300 maps to the cell 64 to 127, and 200 > 127 shows that they do not meet.
    return std::max<int64_t>(cx0, rect.x0) <= std::min<int64_t>(cx1, rect.x1) &&
           std::max<int64_t>(cy0, rect.y0) <= std::min<int64_t>(cy1, rect.y1);
}

// False covers both a position outside the grid and a gap, including rows that never received any
// cells.
bool MG2SubbandInfo::lookupBlock(uint32_t row, uint32_t col, uint32_t& block) const noexcept
{
    if (row >= m_grid.size() || m_grid[row].empty() || col >= m_grid[row].size() ||
        m_grid[row][col] == 0)
        return false;
    block = m_grid[row][col] - 1;
    return true;
}

// The reverse of lookupBlock. It scans the whole grid, so its cost grows with the number of cells.
bool MG2SubbandInfo::findBlock(uint32_t block, uint32_t& row, uint32_t& col) const noexcept
{
    if (block >= m_numBlocks)
        return false;
    for (uint32_t r = 0; r < m_grid.size(); ++r)
        for (uint32_t c = 0; c < m_grid[r].size(); ++c)
            if (m_grid[r][c] == block + 1) {
                row = r;
                col = c;
                return true;
            }
    return false;
}

// Reads nothing yet: readBlockTable has to succeed before blocks can be loaded. The owner is kept
// as a pointer and must outlive this object.
MG2FileSubbandInfo::MG2FileSubbandInfo(MG2FileDBInfo& owner, int32_t subbandIndex, uint64_t offset)
    : MG2SubbandInfo(subbandIndex), m_owner(&owner), m_offset(offset)
{
}

MG2FileSubbandInfo::~MG2FileSubbandInfo() = default;

// Finds the record by its fixed size: with 3 bands, block 2 lies at 8 + 2 * 28 = 64 bytes past the
// subband's offset. The values are returned as stored; judging them is up to the caller.
SCStatus MG2FileSubbandInfo::readBlockRecord(uint32_t block, std::vector<uint32_t>& bandOffsets,
                                             SCIRect& rect)
{
    const uint32_t numBands = m_owner->getNumBands();
    const uint64_t at = m_offset + SUBBAND_HEADER_BYTES + block * blockRecordBytes(numBands);
    SCIOStreamInf& stream = m_owner->getStream();
    if (at > uint64_t(INT64_MAX) || stream.seek(int64_t(at), SCIOSeekDir::Begin) != 0)
        return MG2_STATUS_IO_ERROR;
    SCIOStreamReader reader(stream);
    bandOffsets.resize(numBands);
    for (uint32_t& offset : bandOffsets)
        if (!reader.readUInt32(offset))
            return MG2_STATUS_READ_ERROR;
    uint32_t v[4];
    for (uint32_t& value : v)
        if (!reader.readUInt32(value))
            return MG2_STATUS_READ_ERROR;
    rect = SCIRect{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
    return SC_STATUS_SUCCESS;
}

// Reads and checks every record, then derives where each block's data starts and ends. end is the
// file position at which the subband's data stops. Caching is switched on last, after everything
// else has succeeded.
SCStatus MG2FileSubbandInfo::readBlockTable(const MG2SubbandHeader& header, uint64_t end,
                                            bool cacheBlockSets)
{
    const uint64_t numBlocks = header.numBlocks;
    // Counted against the bytes present before anything is allocated for the blocks.
    if (end < m_offset + SUBBAND_HEADER_BYTES ||
        (end - m_offset - SUBBAND_HEADER_BYTES) / blockRecordBytes(m_owner->getNumBands()) < numBlocks)
        return MG2_STATUS_READ_ERROR;

    std::vector<SCIRect> rects(static_cast<size_t>(numBlocks));
    m_blockStarts.assign(size_t(numBlocks) + 1, 0);
    m_misplaced.assign(size_t(numBlocks), false);
    std::vector<uint32_t> bandOffsets;
    uint32_t highestOffset = 0;
    for (uint32_t i = 0; i < numBlocks; ++i) {
        SCStatus status = readBlockRecord(i, bandOffsets, rects[i]);
        if (status != SC_STATUS_SUCCESS)
            return status;
        const SCIRect& r = rects[i];
        if (r.x0 < 0 || r.y0 < 0 || r.x1 < r.x0 || r.y1 < r.y0)
            return MG2_STATUS_READ_ERROR;
        for (uint32_t offset : bandOffsets) {
            // Offset 0 means the block has no data for that band.
            if (offset == 0)
                continue;
            if (m_blockStarts[i] == 0)
                m_blockStarts[i] = offset;
            // A band is taken to end at the next non-zero offset, which works only while offsets
            // rise through the table. With 100, 200, 150, 300 the block holding 150 is marked,
            // while 300 is still in order. Only marked blocks are refused, and only when loaded.
            if (offset <= highestOffset)
                m_misplaced[i] = true;
            highestOffset = std::max(highestOffset, offset);
        }
    }
    m_blockStarts[size_t(numBlocks)] = end;
    // A block without band data has start 0: the next start that is not stands in for it.
    m_blockEnds.assign(size_t(numBlocks), 0);
    // Runs backwards so that the nearest later start is at hand: starts 100, 0, 300 with end 500
    // give the ends 300, 300, 500.
    uint64_t nextStart = end;
    for (size_t i = size_t(numBlocks); i-- > 0;) {
        m_blockEnds[i] = nextStart;
        if (m_blockStarts[i] != 0)
            nextStart = m_blockStarts[i];
    }

    const SCStatus status = buildCoordinateIndex(header.ditherColOffset, header.ditherRowOffset, rects);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // An empty cache vector means that caching is off; loadBlockSet tests for that.
    if (cacheBlockSets)
        m_cache.resize(size_t(numBlocks));
    return SC_STATUS_SUCCESS;
}

// When callerOwns comes back true, the caller must delete the set; otherwise it belongs to the
// cache and must not be deleted. On failure set is null and callerOwns false.
SCStatus MG2FileSubbandInfo::loadBlockSet(uint32_t block, MG2BlockSet*& set, bool& callerOwns)
{
    set = nullptr;
    callerOwns = false;
    if (block >= getNumBlocks())
        return SC_STATUS_OUT_OF_RANGE;
    if (!m_cache.empty() && m_cache[block]) {
        set = m_cache[block].get();
        return SC_STATUS_SUCCESS;
    }

    if (m_misplaced[block])
        return MG2_STATUS_READ_ERROR;

    std::vector<uint32_t> bandOffsets;
    SCIRect rect;
    SCStatus status = readBlockRecord(block, bandOffsets, rect);
    if (status != SC_STATUS_SUCCESS)
        return status;
    auto loaded = std::make_unique<MG2BlockSet>(uint32_t(bandOffsets.size()), block, rect);
    const uint32_t blockWidth = uint32_t(rect.getNumCols()), blockHeight = uint32_t(rect.getNumRows());

    // The file bytes the bands span, each band from its header up to its end.
    uint64_t bandBytes = 0;
    for (uint32_t b = 0; b < bandOffsets.size(); ++b) {
        // The band is left unset in the block set.
        if (bandOffsets[b] == 0)
            continue;
        // A band ends where the block's next band with data begins, or at the block's end if there
        // is none. Offsets 100, 0, 300 with block end 500 give the first band 100 to 300 and the
        // third 300 to 500.
        uint64_t end = 0;
        for (uint32_t later = b + 1; later < bandOffsets.size() && end == 0; ++later)
            end = bandOffsets[later];
        if (end == 0)
            end = getBlockEnd(block);
        auto band = std::make_unique<FileBand>(*this, end);
        status = band->readHeader(bandOffsets[b], blockWidth, blockHeight);
        if (status != SC_STATUS_SUCCESS)
            return status;
        // Clipped to the file size, so an end beyond the file does not count bytes that cannot be
        // read.
        bandBytes += std::min(end, m_owner->getFileSize()) - bandOffsets[b];
        loaded->setBand(b, std::move(band));
    }

    // The owner is asked for room only when caching is on, and once per cached block, as later
    // calls return the cached set early. Without room the set goes to the caller and the next call
    // reads the file again.
    if (!m_cache.empty() && m_owner->reserveCachedBandBytes(bandBytes)) {
        m_cache[block] = std::move(loaded);
        set = m_cache[block].get();
        return SC_STATUS_SUCCESS;
    }
    set = loaded.release();
    callerOwns = true;
    return SC_STATUS_SUCCESS;
}

// Delivers count bytes that must exist plus lookahead bytes that need not; those the file cannot
// supply read as 0xFF. The pointer refers to a buffer shared by all reads of this subband and is
// valid only until the next call.
SCStatus MG2FileSubbandInfo::readBytes(uint64_t offset, uint32_t count, uint32_t lookahead,
                                       const uint8_t*& data)
{
    // Checked against the file before the buffer grows.
    const uint64_t fileSize = m_owner->getFileSize();
    // Testing the offset first keeps the subtraction from wrapping, and the limit on the sum lets
    // the length fit the stream's 32-bit argument.
    if (offset > fileSize || fileSize - offset < count || uint64_t(count) + lookahead > UINT32_MAX)
        return MG2_STATUS_READ_ERROR;
    const uint64_t want = std::min<uint64_t>(uint64_t(count) + lookahead, fileSize - offset);
    const size_t total = size_t(count) + lookahead;
    if (m_readBuffer.size() < total)
        m_readBuffer.resize(total);

    SCIOStreamInf& stream = m_owner->getStream();
    if (stream.seek(int64_t(offset), SCIOSeekDir::Begin) != 0)
        return MG2_STATUS_IO_ERROR;
    const uint32_t got = stream.read(m_readBuffer.data(), uint32_t(want));
    if (got < count)
        return MG2_STATUS_READ_ERROR;
    // With count 100, lookahead 2 and 101 bytes left in the file, 101 are read and one byte is
    // filled. Clearing from got onwards also removes leftovers of an earlier, longer read.
    std::memset(m_readBuffer.data() + got, 0xFF, total - got);
    data = m_readBuffer.data();
    return SC_STATUS_SUCCESS;
}
