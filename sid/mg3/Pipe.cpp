#include "sid/mg3/Pipe.h"

#include <algorithm>
#include <cstring>

#include "sid/mg3/DecodeBase.h"
#include "sid/mg3/MG3Lifting.h"
#include "sid/mg3/MG3Status.h"

PipeSeg::PipeSeg(uint16_t bands, uint32_t width, uint32_t height, int32_t a, int32_t b, int32_t imageLevel,
                 int32_t numLevels, PipeSeg* coarser)
    : m_bands(bands),
      m_width(int32_t(width)),
      m_height(int32_t(height)),
      m_lowHeight(int32_t((height + 1) / 2)),
      m_highHeight(int32_t(height / 2)),
      m_highWidth(int32_t(width / 2)),
      m_a(a),
      m_b(b),
      m_hasSubbands(imageLevel <= numLevels),
      m_residual(4 * imageLevel - 3),
      m_hl(4 * imageLevel - 2),
      m_lh(4 * imageLevel - 1),
      m_hh(4 * imageLevel),
      m_coarser(coarser)
{
    const int32_t lowWidth = int32_t((width + 1) / 2);
    // Even output 2k reads l[k], h[k - 1], h[k]; odd output 2k + 1 also l[k + 1] and h[k + 1];
    // reads past either end are mirrored back inside.
    m_la = a >> 1;
    m_lb = std::min((b + 1) >> 1, lowWidth - 1);
    m_ha = std::max((a >> 1) - 1, 0);
    m_hb = std::min((b + 1) >> 1, m_highWidth - 1);
    m_lowN = m_lb - m_la + 1;
    m_highN = m_highWidth > 0 ? m_hb - m_ha + 1 : 0;
    m_rowLen = m_lowN + std::max(m_highN, 1);
    m_even.assign(size_t(2) * bands * m_rowLen, 0);
    m_high.assign(size_t(2) * bands * m_rowLen, 0);
    m_odd.assign(size_t(bands) * m_rowLen, 0);
    m_out.assign(size_t(bands) * size_t(b - a + 1), 0);
    m_scratch.assign(size_t(((b + 1) >> 1) - (a >> 1) + 2), 0);
    m_ptrs.assign(bands, nullptr);
    m_residualPtrs.assign(bands, nullptr);
    m_outPtrs.assign(bands, nullptr);
}

SCStatus PipeSeg::highRow(int32_t j, DecodeBase& base, int& slot)
{
    j = std::clamp(j, 0, m_highHeight - 1);
    for (int s = 0; s < 2; ++s)
        if (m_highIndex[s] == j) {
            slot = s;
            return SC_STATUS_SUCCESS;
        }
    slot = m_highIndex[0] <= m_highIndex[1] ? 0 : 1;
    m_highIndex[slot] = -1;
    if (m_hasSubbands) {
        SCStatus st = base.getSubbandRows(m_ptrs.data(), 1, uint8_t(m_lh), uint32_t(j), m_la, m_lb);
        if (st != SC_STATUS_SUCCESS)
            return st;
        for (uint16_t b = 0; b < m_bands; ++b)
            std::memcpy(highLow(slot, b), m_ptrs[b], sizeof(int32_t) * size_t(m_lowN));
        if (m_highN > 0) {
            st = base.getSubbandRows(m_ptrs.data(), 1, uint8_t(m_hh), uint32_t(j), m_ha, m_hb);
            if (st != SC_STATUS_SUCCESS)
                return st;
            for (uint16_t b = 0; b < m_bands; ++b)
                std::memcpy(highHigh(slot, b), m_ptrs[b], sizeof(int32_t) * size_t(m_highN));
        }
    }
    m_highIndex[slot] = j;
    return SC_STATUS_SUCCESS;
}

SCStatus PipeSeg::evenRow(int32_t i, DecodeBase& base, int& slot)
{
    for (int s = 0; s < 2; ++s)
        if (m_evenIndex[s] == i) {
            slot = s;
            return SC_STATUS_SUCCESS;
        }
    slot = m_evenIndex[0] <= m_evenIndex[1] ? 0 : 1;
    m_evenIndex[slot] = -1;

    // The low-pass input row: the coarser level's output (or subband 0), plus the residual.
    SCStatus st = m_coarser ? m_coarser->getRow(uint32_t(i), base, m_ptrs.data())
                            : base.getSubbandRows(m_ptrs.data(), 1, 0, uint32_t(i), m_la, m_lb);
    if (st != SC_STATUS_SUCCESS)
        return st;
    if (m_hasSubbands) {
        // The residual's rows come from another subband than the low-pass rows, so both sets of
        // pointers stay valid while their sum is formed.
        st = base.getSubbandRows(m_residualPtrs.data(), 1, uint8_t(m_residual), uint32_t(i), m_la, m_lb);
        if (st != SC_STATUS_SUCCESS)
            return st;
        for (uint16_t b = 0; b < m_bands; ++b)
            addRows(evenLow(slot, b), m_ptrs[b], m_residualPtrs[b], m_lowN);
        if (m_highN > 0) {
            st = base.getSubbandRows(m_ptrs.data(), 1, uint8_t(m_hl), uint32_t(i), m_ha, m_hb);
            if (st != SC_STATUS_SUCCESS)
                return st;
            for (uint16_t b = 0; b < m_bands; ++b)
                std::memcpy(evenHigh(slot, b), m_ptrs[b], sizeof(int32_t) * size_t(m_highN));
        }
    } else {
        for (uint16_t b = 0; b < m_bands; ++b)
            std::memcpy(evenLow(slot, b), m_ptrs[b], sizeof(int32_t) * size_t(m_lowN));
        if (m_highN > 0)
            for (uint16_t b = 0; b < m_bands; ++b)
                std::memset(evenHigh(slot, b), 0, sizeof(int32_t) * size_t(m_highN));
    }

    // x[2i] -= round4(h[i - 1] + h[i]) down every column, h mirrored at both ends.
    if (m_highHeight > 0 && m_hasSubbands) {
        int prev, cur;
        st = highRow(i - 1, base, prev);
        if (st != SC_STATUS_SUCCESS)
            return st;
        st = highRow(i, base, cur);
        if (st != SC_STATUS_SUCCESS)
            return st;
        for (uint16_t b = 0; b < m_bands; ++b) {
            liftEvenRow(evenLow(slot, b), evenLow(slot, b), highLow(prev, b), highLow(cur, b), m_lowN);
            if (m_highN > 0)
                liftEvenRow(evenHigh(slot, b), evenHigh(slot, b), highHigh(prev, b), highHigh(cur, b), m_highN);
        }
    }
    m_evenIndex[slot] = i;
    return SC_STATUS_SUCCESS;
}

SCStatus PipeSeg::getRow(uint32_t y, DecodeBase& base, int32_t** out)
{
    const int32_t i = int32_t(y >> 1);
    int e0;
    SCStatus st = evenRow(i, base, e0);
    if (st != SC_STATUS_SUCCESS)
        return st;
    for (uint16_t b = 0; b < m_bands; ++b) {
        const int32_t* low = evenLow(e0, b);
        const int32_t* high = evenHigh(e0, b);
        if (y & 1) {
            // x[2i + 1] = h[i] + round2(x[2i] + x[2i + 2]), x[H] mirrored to x[H - 2].
            if (b == 0) {
                int e1;
                st = evenRow(2 * i + 2 < m_height ? i + 1 : i, base, e1);
                if (st != SC_STATUS_SUCCESS)
                    return st;
                int h;
                // Without subbands the high-pass row is 0.
                h = -1;
                if (m_hasSubbands) {
                    st = highRow(i, base, h);
                    if (st != SC_STATUS_SUCCESS)
                        return st;
                }
                for (uint16_t bb = 0; bb < m_bands; ++bb) {
                    int32_t* oddLow = m_odd.data() + size_t(bb) * m_rowLen;
                    int32_t* oddHigh = oddLow + m_lowN;
                    if (h >= 0) {
                        liftOddRow(oddLow, highLow(h, bb), evenLow(e0, bb), evenLow(e1, bb), m_lowN);
                        if (m_highN > 0)
                            liftOddRow(oddHigh, highHigh(h, bb), evenHigh(e0, bb), evenHigh(e1, bb), m_highN);
                    } else {
                        // A zero high-pass row: the odd row is the rounded mean of its neighbours.
                        liftOddRowOverZero(oddLow, evenLow(e0, bb), evenLow(e1, bb), m_lowN);
                        if (m_highN > 0)
                            liftOddRowOverZero(oddHigh, evenHigh(e0, bb), evenHigh(e1, bb), m_highN);
                    }
                }
            }
            low = m_odd.data() + size_t(b) * m_rowLen;
            high = low + m_lowN;
        }
        int32_t* dst = m_out.data() + size_t(b) * size_t(m_b - m_a + 1);
        synthesizeRow(dst, m_a, m_b, m_width, low, m_la, high, m_ha, m_scratch.data());
        out[b] = dst;
    }
    return SC_STATUS_SUCCESS;
}

Pipe::Pipe(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t levels, uint32_t outWidth, uint32_t outHeight,
           uint16_t bands, int32_t decodeLevel, int32_t numLevels)
    : m_x0(x0), m_y0(y0), m_x1(x1), m_y1(y1), m_bands(bands)
{
    m_ptrs.assign(bands, nullptr);
    m_residualPtrs.assign(bands, nullptr);
    if (levels == 0) {
        m_base = 0;
        if (numLevels >= 1)
            m_residual = 1;
    } else if (decodeLevel > 0) {
        // The finest synthesised level is image level numLevels - decodeLevel; at a reduced
        // resolution its output is the low-pass band of the level above, whose residual is added.
        m_residual = 4 * (numLevels - decodeLevel) + 1;
    }
    if (m_residual >= 0)
        m_sum.assign(size_t(bands) * size_t(x1 - x0 + 1), 0);
    if (levels == 0)
        return;
    std::vector<uint32_t> widths(levels), heights(levels);
    uint32_t w = outWidth, h = outHeight;
    for (int s = 0; s < levels; ++s) {
        widths[size_t(s)] = w;
        heights[size_t(s)] = h;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    // Column ranges from the finest level up; segments are built from the coarsest down so that
    // each finer one can point at its coarser neighbour.
    std::vector<int32_t> as(levels), bs(levels);
    int32_t a = x0, b = x1;
    for (int s = 0; s < levels; ++s) {
        as[size_t(s)] = a;
        bs[size_t(s)] = b;
        const int32_t lowWidth = int32_t((widths[size_t(s)] + 1) / 2);
        const int32_t na = a >> 1, nb = std::min((b + 1) >> 1, lowWidth - 1);
        a = na;
        b = nb;
    }
    m_segs.resize(levels);
    PipeSeg* coarser = nullptr;
    for (int s = levels - 1; s >= 0; --s) {
        const int32_t imageLevel = numLevels - decodeLevel - s;
        m_segs[size_t(s)].reset(new PipeSeg(bands, widths[size_t(s)], heights[size_t(s)], as[size_t(s)], bs[size_t(s)],
                                            imageLevel, numLevels, coarser));
        coarser = m_segs[size_t(s)].get();
    }
}

SCStatus Pipe::getRow(int32_t y, DecodeBase& base, const int32_t** rows)
{
    if (y < m_y0 || y > m_y1 || y < m_lastRow)
        return MG3_STATUS_BAD_ARGUMENT;
    m_lastRow = y;
    const int32_t n = m_x1 - m_x0 + 1;
    SCStatus st = m_segs.empty() ? base.getSubbandRows(m_ptrs.data(), 1, uint8_t(m_base), uint32_t(y), m_x0, m_x1)
                                 : m_segs[0]->getRow(uint32_t(y), base, m_ptrs.data());
    if (st != SC_STATUS_SUCCESS)
        return st;
    if (m_residual < 0) {
        // The finest segment's own row, or subband 0's cached one: valid until the next call.
        for (uint16_t b = 0; b < m_bands; ++b)
            rows[b] = m_ptrs[b];
        return SC_STATUS_SUCCESS;
    }
    // The residual is another subband than subband 0, and the segment's row is its own: both
    // sets of pointers stay valid while the sum is formed.
    st = base.getSubbandRows(m_residualPtrs.data(), 1, uint8_t(m_residual), uint32_t(y), m_x0, m_x1);
    if (st != SC_STATUS_SUCCESS)
        return st;
    for (uint16_t b = 0; b < m_bands; ++b) {
        int32_t* sum = m_sum.data() + size_t(b) * size_t(n);
        addRows(sum, m_ptrs[b], m_residualPtrs[b], n);
        rows[b] = sum;
    }
    return SC_STATUS_SUCCESS;
}
