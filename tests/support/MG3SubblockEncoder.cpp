/*
 * Turns the coefficients of one subblock into coded bit planes, one band at a time, and serves
 * such planes through a fake store client. For a band the encoder finds the first plane with a set
 * bit, optionally works out what a decoder would rebuild, then makes one raster pass per plane.
 * The neighbour flags change during the pass and carry over from plane to plane, so every context
 * depends on what was coded before it. The client keeps finished planes in a map and copies them
 * into the caller's records on each fetch.
 */
#include "support/MG3SubblockEncoder.h"

#include <algorithm>
#include <cstring>

#include "support/MG3MQEncoder.h"

namespace {

// Neighbour flags of the test coder's own state, one struct per coefficient (with a border).
struct Cell {
    bool significant = false;
    bool negative = false;
    bool refined = false;
};

class Neighbourhood {
public:
    Neighbourhood(int w, int h) : m_w(w), m_h(h), m_cells(size_t(w + 2) * size_t(h + 2)) {}
    // The border makes x = -1..w and y = -1..h valid, so neighbour lookups need no edge tests.
    // With w = 4 a row takes 6 cells and at(0, 0) is cell 7.
    Cell& at(int x, int y) { return m_cells[size_t(y + 1) * size_t(m_w + 2) + size_t(x + 1)]; }
    // Significance as the decoder's words see it: a diagonal neighbour only when it became
    // significant in an arithmetic-coded plane.
    bool sig(int x, int y) { return at(x, y).significant; }
    bool diag(int x, int y) { return at(x, y).significant && m_diagonalVisible[idx(x, y)]; }
    void markDiagonalVisible(int x, int y, bool visible) { m_diagonalVisible[idx(x, y)] = visible; }
    void reset() { m_diagonalVisible.assign(m_cells.size(), false); }

private:
    size_t idx(int x, int y) const { return size_t(y + 1) * size_t(m_w + 2) + size_t(x + 1); }
    int m_w, m_h;
    std::vector<Cell> m_cells;
    // Must stay declared after m_cells, because its initialiser reads the size of that vector.
    std::vector<bool> m_diagonalVisible = std::vector<bool>(m_cells.size(), false);
};

}  // namespace

int mg3TestZeroCodingContext(int h, int v, int d, int subband)
{
    // Subbands 1 to 4 give orientations 0 to 3 and the cycle repeats for each level. Subband 6
    // gives 5 % 4 = 1, so its horizontal and vertical counts are swapped: h = 0, v = 2 is looked
    // up as h = 2 and returns 8.
    const int orientation = subband == 0 ? 0 : (subband - 1) % 4;
    if (orientation == 1)
        std::swap(h, v);
    // Here the diagonal count decides first and h + v only refines it, the reverse of the table
    // below.
    if (orientation == 3) {
        const int hv = h + v;
        if (d >= 3) return 8;
        if (d == 2) return hv >= 1 ? 7 : 6;
        if (d == 1) return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
        return hv >= 2 ? 2 : hv == 1 ? 1 : 0;
    }
    if (h == 2) return 8;
    if (h == 1) return v >= 1 ? 7 : d >= 1 ? 6 : 5;
    if (v == 2) return 4;
    if (v == 1) return 3;
    return d >= 2 ? 2 : d;
}

MG3TestSubblockPlanes encodeMG3Subblock(const std::vector<std::vector<int32_t>>& coefficients, int width,
                                        int height, int subband, const MG3SubblockCoding& coding,
                                        std::vector<std::vector<int32_t>>* reconstructed)
{
    const size_t bands = coefficients.size();
    MG3TestSubblockPlanes planes(bands * 32);
    if (reconstructed != nullptr)
        reconstructed->assign(bands, std::vector<int32_t>(size_t(width) * size_t(height), 0));
    const bool whole = coding.windowX1 < 0;
    const int wx0 = whole ? 0 : coding.windowX0, wx1 = whole ? width - 1 : std::min(coding.windowX1, width - 1);
    const int wy0 = whole ? 0 : coding.windowY0, wy1 = whole ? height - 1 : std::min(coding.windowY1, height - 1);
    auto inWindow = [&](size_t i) {
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        return x >= wx0 && x <= wx1 && y >= wy0 && y <= wy1;
    };
    for (size_t b = 0; b < bands; ++b) {
        const std::vector<int32_t>& c = coefficients[b];
        uint32_t all = 0;
        // Negation goes through 64 bits so that the most negative int32_t does not overflow.
        for (size_t i = 0; i < c.size(); ++i)
            if (inWindow(i))
                all |= uint32_t(c[i] < 0 ? -int64_t(c[i]) : c[i]);
        // An all-zero window leaves all 32 planes of the band unset, even with fromPlaneOne, and
        // its reconstruction stays 0.
        if (all == 0)
            continue;
        // Plane p holds magnitude bit 31 - p, so plane 31 is the lowest bit and plane 0 is never
        // coded. If the largest magnitude is 5, its top bit is bit 2 and coding starts at plane
        // 29.
        int first = 1;
        if (!coding.fromPlaneOne)
            while (first < 31 && (all & (1u << (31 - first))) == 0)
                ++first;
        // At least one plane is coded even when lastPlane lies before the first plane with a set
        // bit.
        const int last = std::max(first, coding.lastPlane);
        if (reconstructed != nullptr) {
            const uint32_t kept = last >= 31 ? 0xFFFFFFFFu : ~((1u << (31 - last)) - 1);
            std::vector<int32_t>& out = (*reconstructed)[b];
            for (size_t i = 0; i < c.size(); ++i) {
                if (!inWindow(i))
                    continue;
                int64_t m = int64_t(uint32_t(c[i] < 0 ? -int64_t(c[i]) : c[i]) & kept);
                // A coefficient with no kept bits never became significant, so it stays 0 and gets
                // no offset. With last = 29 a magnitude of 5 keeps 4, then adds 2 at an odd index
                // (6) or 1 at an even one (5).
                if (m != 0 && last < 31)
                    m += (int64_t(1) << (30 - last)) - (i % 2 == 0 ? 1 : 0);
                out[i] = int32_t(c[i] < 0 ? -m : m);
            }
        }

        Neighbourhood nb(width, height);
        nb.reset();
        // One coder serves all arithmetic planes of the band, and its initial states are set once,
        // before the first plane.
        MG3MQEncoder mq;
        mq.setSubblockInitialStates();
        for (int p = first; p <= last; ++p) {
            const bool raw = std::find(coding.rawPlanes.begin(), coding.rawPlanes.end(), p) != coding.rawPlanes.end();
            std::vector<int> rawBits;
            // Neighbours to the left and above already show this plane's result, while those to
            // the right and below still show the earlier planes. Changing the scan order would
            // change the contexts.
            for (int y = wy0; y <= wy1; ++y)
                for (int x = wx0; x <= wx1; ++x) {
                    const int32_t v = c[size_t(y) * size_t(width) + size_t(x)];
                    const uint32_t mag = uint32_t(v < 0 ? -int64_t(v) : v);
                    const int bit = (mag >> (31 - p)) & 1;
                    Cell& cell = nb.at(x, y);
                    auto emit = [&](int value, int context) {
                        if (raw)
                            rawBits.push_back(value);
                        else
                            mq.encode(value, context);
                    };
                    if (cell.significant) {
                        int ctx;
                        // Context 16 serves every refinement after the first; the first uses 15 or
                        // 14, depending on whether a neighbour is significant.
                        if (cell.refined)
                            ctx = 16;
                        else {
                            const bool any = nb.sig(x - 1, y) || nb.sig(x + 1, y) || nb.sig(x, y - 1) ||
                                             nb.sig(x, y + 1) || nb.diag(x - 1, y - 1) || nb.diag(x + 1, y - 1) ||
                                             nb.diag(x - 1, y + 1) || nb.diag(x + 1, y + 1);
                            ctx = any ? 15 : 14;
                        }
                        emit(bit, ctx);
                        // Set in raw planes as well, so a later arithmetic plane goes straight to
                        // context 16.
                        cell.refined = true;
                        continue;
                    }
                    const int h = int(nb.sig(x - 1, y)) + int(nb.sig(x + 1, y));
                    const int vv = int(nb.sig(x, y - 1)) + int(nb.sig(x, y + 1));
                    const int d = int(nb.diag(x - 1, y - 1)) + int(nb.diag(x + 1, y - 1)) +
                                  int(nb.diag(x - 1, y + 1)) + int(nb.diag(x + 1, y + 1));
                    emit(bit, mg3TestZeroCodingContext(h, vv, d, subband));
                    if (!bit)
                        continue;
                    // Sign: contributions of the horizontal and vertical neighbours.
                    auto contribution = [&](int nx, int ny) {
                        const Cell& n = nb.at(nx, ny);
                        return n.significant ? (n.negative ? -1 : 1) : 0;
                    };
                    // Two neighbours of opposite sign cancel to 0 and two of equal sign count as
                    // one.
                    const int hc = std::clamp(contribution(x - 1, y) + contribution(x + 1, y), -1, 1);
                    const int vc = std::clamp(contribution(x, y - 1) + contribution(x, y + 1), -1, 1);
                    int ctx = 9, xorBit = 0;
                    if (hc == 0 && vc != 0) {
                        ctx = 10;
                        xorBit = vc < 0;
                    } else if (hc != 0) {
                        // Gives 11, 12 or 13. With only a negative left neighbour, hc = -1 and vc
                        // = 0 give context 12 and xorBit 1, so a negative coefficient is sent as
                        // 0. The flip also applies in raw planes, where just the context is
                        // dropped.
                        ctx = 12 + hc * vc;
                        xorBit = hc < 0;
                    }
                    const int negative = v < 0 ? 1 : 0;
                    emit(negative ^ xorBit, ctx);
                    cell.significant = true;
                    cell.negative = negative != 0;
                    nb.markDiagonalVisible(x, y, !raw);
                }
            MG3TestPlane& plane = planes[b * 32 + size_t(p)];
            plane.present = true;
            plane.raw = raw;
            if (raw) {
                // Raw bits are packed from the top bit down and the last byte is padded with
                // zeros: 10 bits take 2 bytes, and bit 9 lands in byte 1 as 0x40.
                plane.bytes.assign((rawBits.size() + 7) / 8, 0);
                for (size_t i = 0; i < rawBits.size(); ++i)
                    if (rawBits[i])
                        plane.bytes[i / 8] |= uint8_t(0x80 >> (i % 8));
            } else {
                plane.bytes = mq.finish();
            }
        }
    }
    return planes;
}

// The range includes both ends, and an entry counts even if none of its planes is present.
bool MG3FakePlaneStoreClient::hasPlanes(uint8_t subband, uint32_t first, uint32_t last)
{
    for (uint32_t k = first; k <= last && first <= last; ++k)
        if (m_planes.count({subband, k}))
            return true;
    return false;
}

SCStatus MG3FakePlaneStoreClient::getSubblockPlanes(uint8_t subband, uint32_t subblock, MG3PlaneRecord* records)
{
    // Failed and empty fetches are counted and logged too, and the records are cleared before
    // either return.
    ++m_fetches;
    m_fetched.push_back({subband, subblock});
    clearPlaneRecords(records, uint32_t(m_numBands) * 32);
    if (m_failure != 0)
        return m_failure;
    auto it = m_planes.find({subband, subblock});
    if (it == m_planes.end())
        return 0;
    const MG3TestSubblockPlanes& planes = it->second;
    for (size_t i = 0; i < planes.size() && i < size_t(m_numBands) * 32; ++i) {
        if (!planes[i].present)
            continue;
        MG3PlaneRecord& r = records[i];
        r.length = uint32_t(planes[i].bytes.size());
        r.data = nullptr;
        r.flags = MG3PlaneRecord::kPresent | (planes[i].raw ? MG3PlaneRecord::kRaw : 0);
        if (r.length > 0) {
            // Each fetch hands out a fresh array marked kOwnsData, so the stored planes can be
            // fetched again. An empty plane is present with null data and no ownership flag.
            r.data = new uint8_t[r.length];
            std::memcpy(r.data, planes[i].bytes.data(), r.length);
            r.flags |= MG3PlaneRecord::kOwnsData;
        }
    }
    return 0;
}
