#pragma once
// Where the coded data of one subband lies: its blocks, the grid their rectangles form, and the
// loading of a block's band headers.
//
// The blocks of a subband tile it as a grid. Column boundaries are 0 and every block's x0 and
// x1 + 1, sorted and without repeats; row boundaries likewise from y0 and y1 + 1. Grid cell
// (row, column) covers the samples from the boundaries of that row and column up to (not
// including) the next ones; the cell at a block's (y0, x0) names the block, every other cell is
// empty. All rectangles are inclusive, in the subband's own sample coordinates.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCIRect.h"
#include "core/SCUtilException.h"
#include "sid/mg2/MG2BlockSet.h"

class MG2FileDBInfo;
struct MG2SubbandHeader;

// Inserts value into the strictly increasing array of count values unless it holds it already;
// returns the new count. The array has room for count + 1 values.
uint32_t insertSortedUnique(uint32_t count, uint32_t* array, uint32_t value) noexcept;

// The interval of value among count intervals whose count + 1 boundaries increase strictly:
// 0 for a value at or below boundaries[0], count - 1 for one at or beyond boundaries[count],
// otherwise the i with boundaries[i] <= value < boundaries[i + 1].
uint32_t findInterval(uint32_t count, const uint32_t* boundaries, int64_t value) noexcept;

class MG2SubbandInfo {
public:
    virtual ~MG2SubbandInfo();
    MG2SubbandInfo(const MG2SubbandInfo&) = delete;
    MG2SubbandInfo& operator=(const MG2SubbandInfo&) = delete;

    // The subband's position in subband order (the index of its offset in the file header).
    int32_t getSubbandIndex() const noexcept { return m_subbandIndex; }
    // Column then row offset into the dither pattern (the subband header's two bytes).
    const uint8_t* getDitherOffsets() const noexcept { return m_ditherOffsets; }
    uint32_t getNumBlocks() const noexcept { return m_numBlocks; }
    // The smallest x0 and y0 and the largest x1 and y1 over the blocks.
    const SCIRect& getBoundingRect() const noexcept { return m_boundingRect; }

    uint32_t getNumGridRows() const noexcept { return uint32_t(m_rowBoundaries.size() - 1); }
    uint32_t getNumGridCols() const noexcept { return uint32_t(m_colBoundaries.size() - 1); }
    // getNumGridRows() + 1 (getNumGridCols() + 1) increasing values.
    const std::vector<uint32_t>& getRowBoundaries() const noexcept { return m_rowBoundaries; }
    const std::vector<uint32_t>& getColBoundaries() const noexcept { return m_colBoundaries; }

    // The grid cells that meet rect: rows firstRow..lastRow, columns firstCol..lastCol. False
    // (outputs unspecified) when the cells found do not meet rect, e.g. rect lies beyond every
    // block or is empty.
    bool getGridRange(const SCIRect& rect, uint32_t& firstRow, uint32_t& lastRow, uint32_t& firstCol,
                      uint32_t& lastCol) const noexcept;
    // The block whose upper-left corner opens cell (row, column); false for an empty cell or a
    // cell outside the grid.
    bool lookupBlock(uint32_t row, uint32_t col, uint32_t& block) const noexcept;
    // The cell that names block; false for a block that names none (a number out of range, or
    // a block whose corner a later block with the same corner took over).
    bool findBlock(uint32_t block, uint32_t& row, uint32_t& col) const noexcept;

    // The band headers of block (below getNumBlocks()). With callerOwns the caller deletes the
    // set; otherwise it belongs to this subband and lives as long as the index. 3 for a block
    // number out of range; the statuses of the file reads (8101, 8103, 8106).
    [[nodiscard]] virtual SCStatus loadBlockSet(uint32_t block, MG2BlockSet*& set,
                                                bool& callerOwns) = 0;

protected:
    explicit MG2SubbandInfo(int32_t subbandIndex) noexcept;

    // Keeps the dither offsets and the blocks' rectangles (each non-empty, coordinates >= 0)
    // and builds boundaries and grid. 8101 when the rectangles do not form a grid: more grid
    // cells than any grid of that many blocks, gaps between them included, can have.
    [[nodiscard]] SCStatus buildCoordinateIndex(uint8_t ditherColOffset, uint8_t ditherRowOffset,
                                                const std::vector<SCIRect>& rects);

private:
    int32_t m_subbandIndex;
    uint8_t m_ditherOffsets[2] = {0, 0};
    uint32_t m_numBlocks = 0;
    SCIRect m_boundingRect;
    std::vector<uint32_t> m_rowBoundaries{0};
    std::vector<uint32_t> m_colBoundaries{0};
    // One vector per grid row, empty for a row without block corners, else one entry per
    // column: block number + 1, 0 for no block.
    std::vector<std::vector<uint32_t>> m_grid;
};

// A subband read from the file through its index's stream.
class MG2FileSubbandInfo : public MG2SubbandInfo {
public:
    // offset: where the subband header begins.
    MG2FileSubbandInfo(MG2FileDBInfo& owner, int32_t subbandIndex, uint64_t offset);
    ~MG2FileSubbandInfo() override;

    // Reads the header's N block records (the stream open). end: where the subband's data ends
    // (the next subband's header or the end of the file).
    //   8101  a short read; a block table that does not fit between the header and end; a
    //         block rectangle that is empty or has a negative coordinate; rectangles that do not
    //         form a grid
    //   8103  a failed seek
    [[nodiscard]] SCStatus readBlockTable(const MG2SubbandHeader& header, uint64_t end,
                                          bool cacheBlockSets);

    // Also 8101 for a block whose band data offsets do not lie beyond every earlier non-zero
    // band data offset of the table: each band's data ends where the next one begins, so such
    // a band would span bytes of another (or none), and loading the blocks of a hostile table
    // that names one large band many times would take the square of the file's size.
    [[nodiscard]] SCStatus loadBlockSet(uint32_t block, MG2BlockSet*& set, bool& callerOwns) override;

    uint64_t getOffset() const noexcept { return m_offset; }
    // Where block's data begins: its first non-zero band data offset, 0 when it has none.
    uint64_t getBlockStart(uint32_t block) const { return m_blockStarts.at(block); }
    // Where block's data ends: the start of the next block that has data, else the subband's
    // end.
    uint64_t getBlockEnd(uint32_t block) const { return m_blockEnds.at(block); }

    // Reads count bytes at offset into the subband's read buffer (grown as needed, never
    // shrunk) followed by up to `lookahead` bytes more; look-ahead bytes past the end of the
    // file read as FF. data stays valid until the next read of this subband. 8101 when the
    // count bytes do not all come, 8103 for a failed seek.
    [[nodiscard]] SCStatus readBytes(uint64_t offset, uint32_t count, uint32_t lookahead,
                                     const uint8_t*& data);

    MG2FileDBInfo& getOwner() const noexcept { return *m_owner; }

private:
    [[nodiscard]] SCStatus readBlockRecord(uint32_t block, std::vector<uint32_t>& bandOffsets,
                                           SCIRect& rect);

    MG2FileDBInfo* m_owner;
    uint64_t m_offset;
    // N + 1 entries; entry N is the end of the subband's data.
    std::vector<uint64_t> m_blockStarts;
    // N entries: getBlockEnd, found once for the table so that a long run of blocks without
    // data is not walked again for every block before it.
    std::vector<uint64_t> m_blockEnds;
    // N entries: true for a block with a band data offset at or below an earlier one.
    std::vector<bool> m_misplaced;
    // N entries with cached block sets, else none.
    std::vector<std::unique_ptr<MG2BlockSet>> m_cache;
    std::vector<uint8_t> m_readBuffer;
};
