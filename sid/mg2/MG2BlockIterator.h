#pragma once
// Walks the blocks of one subband that meet a rectangle, grid row by grid row and, within a
// row, column by column, loading each block's band headers on the way.

#include <cstdint>

#include "core/SCIRect.h"
#include "core/SCUtilException.h"

class MG2BlockSet;
class MG2SubbandInfo;

class MG2BlockIterator {
public:
    explicit MG2BlockIterator(MG2SubbandInfo& subband) noexcept : m_subband(&subband) {}
    ~MG2BlockIterator();
    MG2BlockIterator(const MG2BlockIterator&) = delete;
    MG2BlockIterator& operator=(const MG2BlockIterator&) = delete;

    // Starts over at the first block that meets rect (inclusive, subband coordinates) and loads
    // it; with none the current set is null. The statuses of MG2SubbandInfo::loadBlockSet.
    [[nodiscard]] SCStatus reset(const SCIRect& rect);
    // Moves on to the next block and loads it; after the last the current set is null.
    [[nodiscard]] SCStatus next();
    // The current block's set (owned by the iterator or the subband); null when the walk is
    // over. Valid until the next reset or next.
    MG2BlockSet* getBlockSet() const noexcept { return m_set; }

private:
    void releaseSet() noexcept;
    // Loads the first block from the current cell on.
    [[nodiscard]] SCStatus advance();

    MG2SubbandInfo* m_subband;
    MG2BlockSet* m_set = nullptr;
    bool m_ownsSet = false;
    uint32_t m_firstRow = 0, m_lastRow = 0, m_firstCol = 0, m_lastCol = 0;
    uint32_t m_row = 0, m_col = 0;
    bool m_active = false;
};
