/*
 * Steps through the range of grid cells that getGridRange gives for a rectangle and stops at each
 * cell that has a block. reset and next first release the previous set, then leave it to advance
 * to find and load the next one. A null set with a success status marks the end of the walk.
 */
#include "sid/mg2/MG2BlockIterator.h"

#include "sid/mg2/MG2BlockSet.h"
#include "sid/mg2/MG2SubbandInfo.h"

MG2BlockIterator::~MG2BlockIterator() { releaseSet(); }

void MG2BlockIterator::releaseSet() noexcept
{
    if (m_ownsSet)
        delete m_set;
    m_set = nullptr;
    m_ownsSet = false;
}

SCStatus MG2BlockIterator::reset(const SCIRect& rect)
{
    releaseSet();
    m_active = m_subband->getGridRange(rect, m_firstRow, m_lastRow, m_firstCol, m_lastCol);
    if (!m_active)
        return SC_STATUS_SUCCESS;
    m_row = m_firstRow;
    m_col = m_firstCol;
    return advance();
}

SCStatus MG2BlockIterator::next()
{
    releaseSet();
    if (!m_active)
        return SC_STATUS_SUCCESS;
    if (m_col < m_lastCol) {
        ++m_col;
    } else {
        m_col = m_firstCol;
        if (m_row == m_lastRow) {
            m_active = false;
            return SC_STATUS_SUCCESS;
        }
        ++m_row;
    }
    return advance();
}

SCStatus MG2BlockIterator::advance()
{
    for (;;) {
        uint32_t block = 0;
        // The current cell is tested before moving on, so next has to step off the delivered cell
        // first or the same block would load again.
        if (m_subband->lookupBlock(m_row, m_col, block)) {
            const SCStatus status = m_subband->loadBlockSet(block, m_set, m_ownsSet);
            // A failed load ends the walk: a later next returns success with a null set.
            if (status != SC_STATUS_SUCCESS)
                m_active = false;
            return status;
        }
        if (m_col < m_lastCol) {
            ++m_col;
        } else if (m_row < m_lastRow) {
            m_col = m_firstCol;
            ++m_row;
        } else {
            m_active = false;
            return SC_STATUS_SUCCESS;
        }
    }
}
