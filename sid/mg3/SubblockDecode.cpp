#include "sid/mg3/SubblockDecode.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/SCUtilException.h"
#include "sid/mg3/MG3CodingTables.h"
#include "sid/SIDVectorClones.h"
#include "sid/mg3/SCMQDecoder.h"

namespace {

constexpr uint32_t kSignBit = 0x80000000u;

// The neighbours' words learn that the coefficient at w became significant (positive: 1 when it
// is positive, else 0). The diagonal updates are left out after a raw plane.
template <bool kDiagonals>
inline void markSignificant(uint32_t* w, int32_t stride, uint32_t positive) noexcept
{
    *w |= kMG3WordSignificant;
    w[-1] |= 0x010u | (positive << 8);       // left neighbour: its right one (0x100 when positive)
    w[1] |= 0x020u | (positive << 9);        // right neighbour: its left one (0x200)
    w[-stride] |= 0x080u | (positive << 11); // above: its below one (0x800)
    w[stride] |= 0x040u | (positive << 10);  // below: its above one (0x400)
    if (kDiagonals) {
        w[-stride - 1] |= 0x1u; // above-left: its below-right
        w[-stride + 1] |= 0x2u; // above-right: its below-left
        w[stride - 1] |= 0x4u;  // below-left: its above-right
        w[stride + 1] |= 0x8u;  // below-right: its above-left
    }
}

// One table per zero-coding orientation giving the context of any coefficient's decision from
// its word, so that refinement and significance decisions share one branch-free path (whether a
// coefficient is significant follows the image's texture, and a branch on it mispredicts often).
// Indexed by the word without its sign bits, (significant, refined, 0000, the eight neighbour
// bits) = w & 0x30FF: four blocks of 256 entries, 4 KiB apart.
constexpr uint32_t kContextIndexMask = kMG3WordSignificant | kMG3WordRefined | 0xFFu;

struct DecisionContextTables {
    uint8_t table[3][kContextIndexMask + 1];

    DecisionContextTables() noexcept
    {
        const uint8_t* zeroCoding[3] = {kMG3ZeroCodingLL, kMG3ZeroCodingHL, kMG3ZeroCodingHH};
        for (int t = 0; t < 3; ++t)
            for (uint32_t word = 0; word <= kContextIndexMask; ++word)
                table[t][word] = uint8_t((word & kMG3WordSignificant) ? refinementContext(word) : zeroCoding[t][word & 0xFF]);
    }
};

const DecisionContextTables& decisionContextTables() noexcept
{
    static const DecisionContextTables tables;
    return tables;
}

inline uint32_t decisionContextIndex(uint32_t word) noexcept
{
    static_assert(kMG3WordSignificant == 0x2000 && kMG3WordRefined == 0x1000, "index layout");
    return word & kContextIndexMask;
}

// One band's arithmetic-coded plane over the coded window: its coder registers, its contexts
// (the caller's local copy, so that they are addressed on the stack), the word and coefficient of
// the window's first coefficient, and the plane's magnitude bit.
struct PlaneLane {
    SCMQDecoder::Registers* regs;
    SCMQDecoder::State* st;
    uint32_t* words;
    uint32_t* coefficients;
    uint32_t mask;
};

// The decoding position of one lane within a row, with the coder's interval held in locals (the
// byte pointers stay in regs, in memory). The orientation is a template argument, so that its
// context table is addressed as a constant.
template <int kOrientation>
class PlaneCursor {
public:
    explicit PlaneCursor(const PlaneLane& lane) noexcept
        : m_r{lane.regs->c, lane.regs->a, lane.regs->ct}, m_regs(*lane.regs), m_st(lane.st),
          m_zero(lane.st[decisionContextTables().table[kOrientation][0]]), m_mask(lane.mask)
    {
    }

    void startRow(uint32_t* w, uint32_t* c, int32_t rowWords) noexcept
    {
        m_w = w;
        m_end = w + rowWords;
        m_c = c;
    }
    bool inRow() const noexcept { return m_w < m_end; }

    // One coefficient, or a stretch of zero words taken at once.
    __attribute__((always_inline)) void step(const uint8_t* contextOf, int32_t ws) noexcept
    {
        const uint32_t word = *m_w;
        // A coefficient whose word is 0 (not significant, no significant neighbour) codes its
        // significance in context 0 under every table. While that context's MPS is 0, a stretch
        // of such coefficients whose decisions are all MPS without renormalisation changes
        // nothing but the registers, so the stretch is taken at once (the sparse top planes are
        // mostly that). When fewer than two such decisions fit, this word's decision is decoded
        // one by one; else the stretch is taken as far as it fits, and the word reached is read
        // at the next step.
        if (word == 0 && m_zero.mps == 0) {
            const uint32_t room = SCMQDecoder::mpsRunRoom(m_r, m_zero);
            if (room != 0) {
                const uint32_t remaining = uint32_t(m_end - m_w);
                uint32_t n = 1;
                while (n < remaining && m_w[n] == 0)
                    ++n;
                n = SCMQDecoder::mpsRunTake(room, m_zero, n);
                SCMQDecoder::skipMPSRun(m_r, m_zero, n);
                m_w += n;
                m_c += n;
                return;
            }
        }
        const uint32_t significant = word & kMG3WordSignificant;
        const uint32_t bit = uint32_t(SCMQDecoder::decode(m_r, m_regs, m_st[contextOf[decisionContextIndex(word)]]));
        *m_c |= m_mask & (0u - bit);
        // A significant coefficient has now had its first refinement (0x2000 >> 1 = 0x1000).
        *m_w = word | (significant >> 1);
        if (bit && !significant) {
            const uint32_t s = (word >> 4) & 0xFF;
            const uint32_t negative =
                uint32_t(SCMQDecoder::decode(m_r, m_regs, m_st[kMG3SignContext[s]])) ^ kMG3SignXor[s];
            *m_c |= kSignBit & (0u - negative);
            markSignificant<true>(m_w, ws, negative ^ 1u);
        }
        ++m_w;
        ++m_c;
    }

    void finish() noexcept
    {
        m_regs.c = m_r.c;
        m_regs.a = m_r.a;
        m_regs.ct = m_r.ct;
    }

private:
    SCMQDecoder::Interval m_r;
    SCMQDecoder::Registers& m_regs;
    SCMQDecoder::State* m_st;
    SCMQDecoder::State& m_zero;
    uint32_t m_mask;
    uint32_t* m_w = nullptr;
    uint32_t* m_end = nullptr;
    uint32_t* m_c = nullptr;
};

// The window of one arithmetic-coded plane: rowWords words in each of `rows` rows (words rows ws
// apart, coefficients rows stride apart).
template <int kOrientation>
void decodePlaneWindow(const PlaneLane& lane, int32_t ws, int32_t stride, int32_t rowWords, int32_t rows) noexcept
{
    const uint8_t* contextOf = decisionContextTables().table[kOrientation];
    PlaneCursor<kOrientation> a(lane);
    for (int32_t row = 0; row < rows; ++row) {
        a.startRow(lane.words + ptrdiff_t(row) * ws, lane.coefficients + ptrdiff_t(row) * stride, rowWords);
        while (a.inRow())
            a.step(contextOf, ws);
    }
    a.finish();
}

// Two planes of different bands over the same window at once, a step of one and then of the
// other: each decision waits on the one before it in its own band, and interleaving two
// independent chains of decisions keeps the processor busy while either waits.
template <int kOrientation>
void decodePlaneWindowPair(const PlaneLane& first, const PlaneLane& second, int32_t ws, int32_t stride,
                           int32_t rowWords, int32_t rows) noexcept
{
    const uint8_t* contextOf = decisionContextTables().table[kOrientation];
    PlaneCursor<kOrientation> a(first);
    PlaneCursor<kOrientation> b(second);
    for (int32_t row = 0; row < rows; ++row) {
        a.startRow(first.words + ptrdiff_t(row) * ws, first.coefficients + ptrdiff_t(row) * stride, rowWords);
        b.startRow(second.words + ptrdiff_t(row) * ws, second.coefficients + ptrdiff_t(row) * stride, rowWords);
        while (a.inRow() && b.inRow()) {
            a.step(contextOf, ws);
            b.step(contextOf, ws);
        }
        while (a.inRow())
            a.step(contextOf, ws);
        while (b.inRow())
            b.step(contextOf, ws);
    }
    a.finish();
    b.finish();
}

// Three planes of different bands over the same window at once.
template <int kOrientation>
void decodePlaneWindowTriple(const PlaneLane* lanes, int32_t ws, int32_t stride, int32_t rowWords,
                             int32_t rows) noexcept
{
    const uint8_t* contextOf = decisionContextTables().table[kOrientation];
    PlaneCursor<kOrientation> a(lanes[0]);
    PlaneCursor<kOrientation> b(lanes[1]);
    PlaneCursor<kOrientation> c(lanes[2]);
    for (int32_t row = 0; row < rows; ++row) {
        a.startRow(lanes[0].words + ptrdiff_t(row) * ws, lanes[0].coefficients + ptrdiff_t(row) * stride, rowWords);
        b.startRow(lanes[1].words + ptrdiff_t(row) * ws, lanes[1].coefficients + ptrdiff_t(row) * stride, rowWords);
        c.startRow(lanes[2].words + ptrdiff_t(row) * ws, lanes[2].coefficients + ptrdiff_t(row) * stride, rowWords);
        while (a.inRow() && b.inRow() && c.inRow()) {
            a.step(contextOf, ws);
            b.step(contextOf, ws);
            c.step(contextOf, ws);
        }
        while (a.inRow())
            a.step(contextOf, ws);
        while (b.inRow())
            b.step(contextOf, ws);
        while (c.inRow())
            c.step(contextOf, ws);
    }
    a.finish();
    b.finish();
    c.finish();
}

// One to three lanes' planes over the window.
template <int kOrientation>
void decodePlaneWindows(const PlaneLane* lanes, int count, int32_t ws, int32_t stride, int32_t rowWords,
                        int32_t rows) noexcept
{
    if (count == 3)
        decodePlaneWindowTriple<kOrientation>(lanes, ws, stride, rowWords, rows);
    else if (count == 2)
        decodePlaneWindowPair<kOrientation>(lanes[0], lanes[1], ws, stride, rowWords, rows);
    else
        decodePlaneWindow<kOrientation>(lanes[0], ws, stride, rowWords, rows);
}

}  // namespace

void Subblock::reset(const SubblockGeometry& geometry)
{
    m_geometry = geometry;
    m_wordStride = int32_t(geometry.width) + 4;
    m_zeroCoding = zeroCodingTableForSubband(geometry.subband);
    try {
        const size_t words = size_t(m_wordStride) * (size_t(geometry.height) + 4);
        for (int k = 0; k < wordBlocksFor(geometry.numBands); ++k)
            if (m_words[k].size() < words)
                m_words[k].resize(words);
        m_first.assign(geometry.numBands, uint8_t(kPlanesPerBand));
        m_last.assign(geometry.numBands, uint8_t(kPlanesPerBand - 1));
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
}

void Subblock::clearWords(int block) noexcept
{
    std::memset(m_words[block].data(), 0, sizeof(uint32_t) * size_t(m_wordStride) * (size_t(m_geometry.height) + 4));
}

void SubblockDecode::decode(const MG3PlaneRecord* records, int32_t* const* bandBuffers, int32_t stride) noexcept
{
    const SubblockGeometry& g = m_geometry;
    // Bands with planes are decoded up to three at a time, side by side.
    uint16_t group[kWordBlocks];
    int grouped = 0;
    for (uint16_t b = 0; b < g.numBands; ++b) {
        int32_t* coef = bandBuffers[b];
        for (int32_t y = 0; y < g.height; ++y)
            std::memset(coef + ptrdiff_t(y) * stride, 0, sizeof(int32_t) * g.width);

        // Plane 0 would land in the sign bit: it is never decoded. The band's planes run from its
        // first present plane to the last one before a gap.
        const MG3PlaneRecord* rec = records + size_t(b) * kPlanesPerBand;
        int first = 1;
        while (first < kPlanesPerBand && !rec[first].isPresent())
            ++first;
        int last = first;
        while (last + 1 < kPlanesPerBand && rec[last + 1].isPresent())
            ++last;
        if (first >= kPlanesPerBand) {
            m_first[b] = uint8_t(kPlanesPerBand);
            m_last[b] = uint8_t(kPlanesPerBand - 1);
            continue;
        }
        m_first[b] = uint8_t(first);
        m_last[b] = uint8_t(last);
        if (g.isWindowEmpty())
            continue;
        group[grouped++] = b;
        if (grouped == kWordBlocks) {
            decodeBands(records, bandBuffers, stride, group, grouped);
            grouped = 0;
        }
    }
    if (grouped != 0)
        decodeBands(records, bandBuffers, stride, group, grouped);
}

void SubblockDecode::decodeBands(const MG3PlaneRecord* records, int32_t* const* bandBuffers, int32_t stride,
                                 const uint16_t* bands, int count) noexcept
{
    SCMQDecoder mq[kWordBlocks];
    const MG3PlaneRecord* plane[kWordBlocks];
    uint32_t* coef[kWordBlocks];
    int next[kWordBlocks];
    for (int k = 0; k < count; ++k) {
        clearWords(k);
        coef[k] = reinterpret_cast<uint32_t*>(bandBuffers[bands[k]]);
        next[k] = m_first[bands[k]];
    }
    // Each round takes the next plane of every band that has one: raw planes one by one, the
    // arithmetic-coded ones together.
    for (;;) {
        int lanes[kWordBlocks];
        int arithmetic = 0, any = 0;
        for (int k = 0; k < count; ++k) {
            if (next[k] > m_last[bands[k]])
                continue;
            ++any;
            plane[k] = records + size_t(bands[k]) * kPlanesPerBand + next[k];
            if (plane[k]->isRaw())
                decodeRawPlane(*plane[k], 1u << (31 - next[k]), coef[k], stride, k);
            else
                lanes[arithmetic++] = k;
        }
        if (any == 0)
            break;
        if (arithmetic != 0)
            decodeArithmeticPlanes(mq, plane, next, coef, stride, lanes, arithmetic);
        for (int k = 0; k < count; ++k)
            if (next[k] <= m_last[bands[k]])
                ++next[k];
    }
    for (int k = 0; k < count; ++k)
        reconstruct(bands[k], bandBuffers[bands[k]], stride);
}

void SubblockDecode::decodeArithmeticPlanes(SCMQDecoder* mq, const MG3PlaneRecord* const* plane, const int* planeNumber,
                                            uint32_t* const* coefficients, int32_t stride, const int* lanes,
                                            int count) noexcept
{
    const SubblockGeometry& g = m_geometry;
    // The contexts carry over to the band's next plane: they are copied out for the plane and back.
    SCMQDecoder::State st[kWordBlocks][SCMQDecoder::kNumContexts];
    PlaneLane lane[kWordBlocks];
    for (int i = 0; i < count; ++i) {
        const int k = lanes[i];
        const MG3PlaneRecord& record = *plane[k];
        mq[k].start(record.data, record.data ? record.length : 0);
        std::memcpy(st[i], mq[k].states(), sizeof st[i]);
        lane[i] = {&mq[k].registers(), st[i], wordAt(k, g.x0, g.y0),
                   coefficients[k] + ptrdiff_t(g.y0) * stride + g.x0, 1u << (31 - planeNumber[k])};
    }
    const int32_t rowWords = g.x1 - g.x0 + 1;
    const int32_t rows = g.y1 - g.y0 + 1;
    const uint8_t* zc = m_zeroCoding;
    if (zc == kMG3ZeroCodingLL)
        decodePlaneWindows<0>(lane, count, m_wordStride, stride, rowWords, rows);
    else if (zc == kMG3ZeroCodingHL)
        decodePlaneWindows<1>(lane, count, m_wordStride, stride, rowWords, rows);
    else
        decodePlaneWindows<2>(lane, count, m_wordStride, stride, rowWords, rows);
    for (int i = 0; i < count; ++i) {
        const int k = lanes[i];
        std::memcpy(mq[k].states(), st[i], sizeof st[i]);
        mq[k].clearData();
    }
}

void SubblockDecode::decodeRawPlane(const MG3PlaneRecord& record, uint32_t mask, uint32_t* coefficients,
                                    int32_t stride, int block) noexcept
{
    const SubblockGeometry& g = m_geometry;
    const int32_t ws = m_wordStride;
    const uint8_t* bytes = record.data;
    const uint64_t bitCount = bytes ? uint64_t(record.length) * 8 : 0;
    uint64_t pos = 0;
    // Bits past the plane's end read as 0.
    auto nextBit = [&]() -> uint32_t {
        if (pos >= bitCount)
            return 0;
        const uint32_t bit = (bytes[pos >> 3] >> (7 - (pos & 7))) & 1u;
        ++pos;
        return bit;
    };
    for (int32_t y = g.y0; y <= g.y1; ++y) {
        uint32_t* w = wordAt(block, g.x0, y);
        uint32_t* c = coefficients + ptrdiff_t(y) * stride + g.x0;
        for (int32_t x = g.x0; x <= g.x1; ++x, ++w, ++c) {
            const uint32_t word = *w;
            if (word & kMG3WordSignificant) {
                if (nextBit())
                    *c |= mask;
                *w = word | kMG3WordRefined;
            } else if (nextBit()) {
                *c |= mask;
                const uint32_t negative = nextBit() ^ kMG3SignXor[(word >> 4) & 0xFF];
                *c |= kSignBit & (0u - negative);
                markSignificant<false>(w, ws, negative ^ 1u);
            }
        }
    }
}

namespace {

// The reconstruction of rows y0..y1, columns x0..x1 of a band (rows `stride` apart, subblock
// width W): written without branches (a zero's magnitude gets no step; the sign is applied
// through a mask) so that the compiler vectorises it. The step is stepEven + hasHalf at odd
// raster indices and stepEven at even ones.
SID_VECTOR_CLONES
void reconstructRows(uint32_t* coefficients, int32_t stride, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                     int32_t W, uint32_t stepEven, uint32_t hasHalf) noexcept
{
    for (int32_t y = y0; y <= y1; ++y) {
        uint32_t* c = coefficients + ptrdiff_t(y) * stride;
        // The raster index y x W + x is odd where the parity of y x W and of x differ.
        const uint32_t rowParity = uint32_t((int64_t(y) * W) & 1);
        for (int32_t x = x0; x <= x1; ++x) {
            const uint32_t v = c[x];
            uint32_t magnitude = v & 0x7FFFFFFFu;
            const uint32_t odd = (rowParity + uint32_t(x)) & 1u;
            const uint32_t step = stepEven + (odd & hasHalf);
            magnitude += step & (0u - uint32_t(magnitude != 0));
            const uint32_t negative = 0u - (v >> 31);
            c[x] = (magnitude ^ negative) - negative;
        }
    }
}

}  // namespace

void SubblockDecode::reconstruct(uint16_t band, int32_t* coefficients, int32_t stride) noexcept
{
    const SubblockGeometry& g = m_geometry;
    const int last = m_last[band];
    const uint32_t half = last < 31 ? (1u << (30 - last)) : 0u;
    // The magnitudes of non-zero coefficients move half a step of the last decoded plane away
    // from zero at odd raster indices and one less at even ones; none at all when the band ends
    // with plane 31.
    const uint32_t hasHalf = half != 0 ? 1u : 0u;
    const uint32_t stepEven = half - hasHalf;
    reconstructRows(reinterpret_cast<uint32_t*>(coefficients), stride, g.x0, g.x1, g.y0, g.y1, g.width, stepEven,
                    hasHalf);
}
