/*
 * Numbers an image's subblocks in pipe order and inverts that numbering. buildTables must succeed
 * before any lookup, since it derives the subband sizes, level row widths, tail offsets and parts
 * that the other methods read. positionOf computes a position directly from those tables.
 * subblockAt has no such formula for full rows, so findRun searches for the part row whose start,
 * as given by positionOf, covers the position, and placeInRun then picks the subband and column.
 * findRun keeps its last run and one cursor per part between calls, so even a lookup changes the
 * object.
 */
#include "sid/mg3/MG3SubblockOrdering.h"

#include <new>

namespace {

// Cannot collide with a real position, because buildTables rejects more than 2^62 subblocks.
constexpr uint64_t kNoPosition = ~uint64_t(0);
constexpr uint64_t kMaxSubblocks = uint64_t(1) << 62;

// Rounds up without forming a + b - 1, which could wrap; 17 over 4 gives 4 + 1 = 5.
uint64_t ceilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

} // namespace

OrderingPipe::OrderingPipe(uint16_t subblockSize, uint8_t levels, uint32_t height, uint32_t width)
    : Ordering(subblockSize, levels, height, width) {}

OrderingPipe* OrderingPipe::create(uint16_t subblockSize, uint8_t levels, uint32_t height, uint32_t width)
{
    if (subblockSize == 0 || levels > 63)
        return nullptr;
    try {
        OrderingPipe* ordering = new OrderingPipe(subblockSize, levels, height, width);
        if (!ordering->buildTables()) {
            delete ordering;
            return nullptr;
        }
        return ordering;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool OrderingPipe::buildTables()
{
    const uint64_t S = m_subblockSize;
    const unsigned L = m_levels;
    m_subbands = 4 * L + 1;
    m_H.assign(m_subbands, 0);
    m_R.assign(m_subbands, 0);
    m_Q.assign(m_subbands, 0);
    m_F.assign(m_subbands, 0);
    m_M.assign(L + 1, 0);

    // Subband sizes from the finest level to the coarsest, halving upwards.
    uint64_t w = m_width, h = m_height;
    for (unsigned i = L; i >= 1; --i) {
        // The low-pass half takes the odd column or row: 15 splits into 8 and 7.
        const uint64_t cw = (w + 1) / 2, fw = w / 2;
        m_H[4 * i - 3] = m_H[4 * i - 2] = (h + 1) / 2;
        m_H[4 * i - 1] = m_H[4 * i] = h / 2;
        m_R[4 * i - 3] = m_R[4 * i - 1] = ceilDiv(cw, S);
        m_R[4 * i - 2] = m_R[4 * i] = ceilDiv(fw, S);
        w = cw;
        h = (h + 1) / 2;
    }
    if (L == 0) {
        m_H[0] = h;
        m_R[0] = ceilDiv(w, S);
    } else {
        // Subband 0 has the size of subband 1, so both share the row index of level 1.
        m_H[0] = m_H[1];
        m_R[0] = m_R[1];
    }
    for (uint32_t s = 0; s < m_subbands; ++s)
        m_Q[s] = m_H[s] / S;
    for (unsigned i = 1; i <= L; ++i)
        m_M[i] = m_R[4 * i - 3] + m_R[4 * i - 2] + m_R[4 * i - 1] + m_R[4 * i] + (i == 1 ? m_R[0] : 0);

    // Counts in 128 bits: a hostile geometry must not wrap them.
    unsigned __int128 full = 0, tail = 0;
    for (uint32_t s = 0; s < m_subbands; ++s) {
        // The offset is stored before the subband's own columns are added, so a subband without a
        // partial row gets the same offset as the next one.
        m_F[s] = uint64_t(tail);
        full += static_cast<unsigned __int128>(m_R[s]) * m_Q[s];
        if (m_H[s] % S != 0)
            tail += m_R[s];
    }
    // Must come before the narrowing to 64 bits below.
    if (full + tail > kMaxSubblocks)
        return false;
    m_T = uint64_t(full);
    m_total = uint64_t(full + tail);
    m_rasterColumns = m_R[0];

    for (unsigned i = 1; i <= L; ++i) {
        const uint8_t lowFirst = uint8_t(i == 1 ? 0 : 4 * i - 3);
        const uint8_t highFirst = uint8_t(4 * i - 1);
        const Part low{lowFirst, uint8_t(4 * i - 2), uint32_t(m_Q[4 * i - 3]),
                       m_R[4 * i - 3] + m_R[4 * i - 2] + (i == 1 ? m_R[0] : 0)};
        const Part high{highFirst, uint8_t(4 * i), uint32_t(m_Q[4 * i - 1]), m_R[4 * i - 1] + m_R[4 * i]};
        // Empty parts are dropped because findRun computes fullRows - 1, which would wrap for 0.
        for (const Part& part : {low, high})
            if (part.fullRows > 0 && part.width > 0)
                m_parts.push_back(part);
    }
    m_cursor.assign(m_parts.size(), 0);
    return true;
}

uint64_t OrderingPipe::positionOf(uint8_t subband, uint32_t row, uint32_t column)
{
    const uint64_t S = m_subblockSize;
    const unsigned L = m_levels;
    const unsigned s = subband;
    if (s >= m_subbands || row >= ceilDiv(m_H[s], S) || column >= m_R[s])
        return kNoPosition;
    if (L == 0)
        return uint64_t(row) * m_rasterColumns + column;
    // The range check above leaves only row == m_Q[s] here, the partial last row.
    if (row >= m_Q[s])
        return m_T + m_F[s] + column;

    // Place within the level row: subband 0 (level 1 only), 4i - 3, 4i - 2, 4i - 1, 4i.
    const unsigned i = s == 0 ? 1 : (s + 3) / 4;
    uint64_t pos = uint64_t(row) * m_M[i] + column;
    if (i == 1 && s != 0)
        pos += m_R[0];
    if (s >= 4 * i - 2)
        pos += m_R[4 * i - 3];
    if (s >= 4 * i - 1)
        pos += m_R[4 * i - 2];
    if (s == 4 * i)
        pos += m_R[4 * i - 1];

    // The last row of the subblock row; the vertically high-pass bands need one row more.
    const uint64_t rowEnd = S * (uint64_t(row) + 1);
    // n is a row index within the subband, not a subblock row: S = 4 and row 2 give 11.
    uint64_t n = rowEnd - 1;
    if ((s == 4 * i - 1 || s == 4 * i) && rowEnd < m_H[s - 2])
        n = rowEnd;

    // Rows of the finer levels this row is computed from.
    uint64_t h = n;
    for (unsigned k = i + 1; k <= L; ++k) {
        const uint64_t limit = m_H[4 * k - 3];
        // Example with a 32 x 32 image, S = 4 and two levels: row 0 of level 1 has n = 3, so h =
        // min(9, 16) = 9. That covers 9 / 4 = 2 level 2 rows of 16 subblocks, and the row starts
        // at 32.
        h = 2 * h + 3 < limit ? 2 * h + 3 : limit;
        pos += (h / S) * m_M[k];
        // On an exact multiple of S the last high-pass half counted above does not precede this
        // row: either it lags behind, or, at the limit with a shorter high-pass band, its last row
        // is partial and belongs to the tail.
        if (h % S == 0 && (h < limit || m_H[4 * k - 1] < limit))
            pos -= m_R[4 * k - 1] + m_R[4 * k];
    }
    // Rows of the coarser levels that are complete before this one.
    for (unsigned k = i - 1; k >= 1 && n >= 3; --k) {
        // Inverts the 2n + 3 step; the loop's n >= 3 test keeps the unsigned subtraction from
        // wrapping. In the same example, row 2 of level 2 has n = 11, which becomes 4, so 5 / 4 =
        // 1 level 1 row of 10 subblocks comes first and the row starts at 32 + 10 = 42.
        n = (n - 3) / 2;
        pos += ((n + 1) / S) * m_M[k];
        if ((n + 1) % S == 0)
            pos -= m_R[4 * k - 1] + m_R[4 * k];
    }
    return pos;
}

// Relies on row starts increasing within a part. After a success m_cached holds the run and each
// cursor the first row of its part starting later, so the next run in sequence must start at one
// of the cursors.
bool OrderingPipe::findRun(uint64_t position, Run& run)
{
    if (m_cached.end > m_cached.start) {
        if (position >= m_cached.start && position < m_cached.end) {
            run = m_cached;
            return true;
        }
        // The next run begins at one part's next row.
        if (position == m_cached.end) {
            for (uint32_t k = 0; k < m_parts.size(); ++k) {
                const Part& part = m_parts[k];
                if (m_cursor[k] >= part.fullRows)
                    continue;
                const uint64_t start = runStart(part, m_cursor[k]);
                if (start == position) {
                    run = {start, start + part.width, k, m_cursor[k]};
                    ++m_cursor[k];
                    m_cached = run;
                    return true;
                }
            }
        }
    }

    // Bisection in every part for the last row that starts at or before the position.
    bool found = false;
    for (uint32_t k = 0; k < m_parts.size() && !found; ++k) {
        const Part& part = m_parts[k];
        if (runStart(part, 0) > position)
            continue;
        uint32_t lo = 0, hi = part.fullRows - 1;
        while (lo < hi) {
            // Rounded up so that lo = mid always advances; with lo = 3 and hi = 4, rounding down
            // would loop forever.
            const uint32_t mid = lo + (hi - lo + 1) / 2;
            if (runStart(part, mid) <= position)
                lo = mid;
            else
                hi = mid - 1;
        }
        const uint64_t start = runStart(part, lo);
        // The last row starting at or before the position may already have ended, in which case
        // another part holds the position.
        if (position < start + part.width) {
            run = {start, start + part.width, k, lo};
            found = true;
        }
    }
    if (!found)
        return false;
    // Every part's cursor moves to its first row that starts after the run.
    for (uint32_t k = 0; k < m_parts.size(); ++k) {
        const Part& part = m_parts[k];
        uint32_t lo = 0, hi = part.fullRows;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (runStart(part, mid) <= run.start)
                lo = mid + 1;
            else
                hi = mid;
        }
        m_cursor[k] = lo;
    }
    m_cached = run;
    return true;
}

void OrderingPipe::placeInRun(const Run& run, uint64_t position, uint8_t& subband, uint32_t& row,
                              uint32_t& column) const
{
    const Part& part = m_parts[run.part];
    uint64_t offset = position - run.start;
    unsigned s = part.firstSubband;
    // The last subband takes whatever offset remains, so s never leaves the part.
    while (s < part.lastSubband && offset >= m_R[s]) {
        offset -= m_R[s];
        ++s;
    }
    subband = uint8_t(s);
    row = run.row;
    column = uint32_t(offset);
}

bool OrderingPipe::subblockAt(uint64_t position, uint8_t& subband, uint32_t& row, uint32_t& column)
{
    // Also protects the division below: with zero columns m_total is 0 and every position is
    // refused here.
    if (position >= m_total)
        return false;
    if (m_levels == 0) {
        subband = 0;
        row = uint32_t(position / m_rasterColumns);
        column = uint32_t(position % m_rasterColumns);
        return true;
    }
    if (position >= m_T) {
        const uint64_t offset = position - m_T;
        for (uint32_t s = 0; s < m_subbands; ++s) {
            // The remainder test is needed because offsets can repeat. With height 15, one level
            // and S = 4, subbands 0 to 2 have 8 rows and no tail, yet share offset 0 with subband
            // 3, which has 7 rows.
            if (m_H[s] % m_subblockSize != 0 && offset >= m_F[s] && offset < m_F[s] + m_R[s]) {
                subband = uint8_t(s);
                row = uint32_t(m_Q[s]);
                column = uint32_t(offset - m_F[s]);
                return true;
            }
        }
        return false;
    }
    Run run;
    if (!findRun(position, run))
        return false;
    placeInRun(run, position, subband, row, column);
    return true;
}
