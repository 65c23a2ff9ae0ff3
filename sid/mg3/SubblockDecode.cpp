#include "sid/mg3/SubblockDecode.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/SCUtilException.h"
#include "sid/mg3/MG3CodingTables.h"
#include "sid/mg3/SCMQDecoder.h"

namespace {

constexpr uint32_t kSignBit = 0x80000000u;

// The neighbours' words learn that the coefficient at w became significant (and whether it is
// positive). The diagonal updates are left out after a raw plane.
template <bool kDiagonals>
inline void markSignificant(uint32_t* w, int32_t stride, bool positive) noexcept
{
    *w |= kMG3WordSignificant;
    w[-1] |= positive ? 0x110u : 0x010u;      // left neighbour: its right one
    w[1] |= positive ? 0x220u : 0x020u;       // right neighbour: its left one
    w[-stride] |= positive ? 0x880u : 0x080u; // above: its below one
    w[stride] |= positive ? 0x440u : 0x040u;  // below: its above one
    if (kDiagonals) {
        w[-stride - 1] |= 0x1u; // above-left: its below-right
        w[-stride + 1] |= 0x2u; // above-right: its below-left
        w[stride - 1] |= 0x4u;  // below-left: its above-right
        w[stride + 1] |= 0x8u;  // below-right: its above-left
    }
}

}  // namespace

void Subblock::reset(const SubblockGeometry& geometry)
{
    m_geometry = geometry;
    m_wordStride = int32_t(geometry.width) + 4;
    m_zeroCoding = zeroCodingTableForSubband(geometry.subband);
    try {
        const size_t words = size_t(m_wordStride) * (size_t(geometry.height) + 4);
        if (m_words.size() < words)
            m_words.resize(words);
        m_first.assign(geometry.numBands, uint8_t(kPlanesPerBand));
        m_last.assign(geometry.numBands, uint8_t(kPlanesPerBand - 1));
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
}

void Subblock::clearWords() noexcept
{
    std::memset(m_words.data(), 0, sizeof(uint32_t) * size_t(m_wordStride) * (size_t(m_geometry.height) + 4));
}

void SubblockDecode::decode(const MG3PlaneRecord* records, int32_t* const* bandBuffers, int32_t stride) noexcept
{
    const SubblockGeometry& g = m_geometry;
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

        clearWords();
        SCMQDecoder mq;
        uint32_t* ucoef = reinterpret_cast<uint32_t*>(coef);
        for (int p = first; p <= last; ++p) {
            const uint32_t mask = 1u << (31 - p);
            if (rec[p].isRaw())
                decodeRawPlane(rec[p], mask, ucoef, stride);
            else
                decodeArithmeticPlane(mq, rec[p], mask, ucoef, stride);
        }
        reconstruct(b, coef, stride);
    }
}

void SubblockDecode::decodeArithmeticPlane(SCMQDecoder& mq, const MG3PlaneRecord& record, uint32_t mask,
                                           uint32_t* coefficients, int32_t stride) noexcept
{
    const SubblockGeometry& g = m_geometry;
    const uint8_t* zc = m_zeroCoding;
    const int32_t ws = m_wordStride;
    mq.start(record.data, record.data ? record.length : 0);
    // The registers stay in locals over the plane's loop; the contexts stay in the band's
    // decoder, where they carry over to its next plane.
    SCMQDecoder::Registers r = mq.registers();
    SCMQDecoder::State* st = mq.states();
    for (int32_t y = g.y0; y <= g.y1; ++y) {
        uint32_t* w = wordAt(g.x0, y);
        uint32_t* c = coefficients + ptrdiff_t(y) * stride + g.x0;
        for (int32_t x = g.x0; x <= g.x1; ++x, ++w, ++c) {
            const uint32_t word = *w;
            if (word & kMG3WordSignificant) {
                if (SCMQDecoder::decode(r, st[refinementContext(word)]))
                    *c |= mask;
                *w = word | kMG3WordRefined;
            } else if (SCMQDecoder::decode(r, st[zc[word & 0xFF]])) {
                *c |= mask;
                const uint32_t s = (word >> 4) & 0xFF;
                const bool negative = (SCMQDecoder::decode(r, st[kMG3SignContext[s]]) ^ kMG3SignXor[s]) != 0;
                if (negative)
                    *c |= kSignBit;
                markSignificant<true>(w, ws, !negative);
            }
        }
    }
    mq.registers() = r;
    mq.clearData();
}

void SubblockDecode::decodeRawPlane(const MG3PlaneRecord& record, uint32_t mask, uint32_t* coefficients,
                                    int32_t stride) noexcept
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
        uint32_t* w = wordAt(g.x0, y);
        uint32_t* c = coefficients + ptrdiff_t(y) * stride + g.x0;
        for (int32_t x = g.x0; x <= g.x1; ++x, ++w, ++c) {
            const uint32_t word = *w;
            if (word & kMG3WordSignificant) {
                if (nextBit())
                    *c |= mask;
                *w = word | kMG3WordRefined;
            } else if (nextBit()) {
                *c |= mask;
                const bool negative = (nextBit() ^ kMG3SignXor[(word >> 4) & 0xFF]) != 0;
                if (negative)
                    *c |= kSignBit;
                markSignificant<false>(w, ws, !negative);
            }
        }
    }
}

void SubblockDecode::reconstruct(uint16_t band, int32_t* coefficients, int32_t stride) noexcept
{
    const SubblockGeometry& g = m_geometry;
    const int last = m_last[band];
    const uint32_t half = last < 31 ? (1u << (30 - last)) : 0u;
    const int32_t W = g.width;
    for (int32_t y = g.y0; y <= g.y1; ++y) {
        uint32_t* c = reinterpret_cast<uint32_t*>(coefficients) + ptrdiff_t(y) * stride;
        for (int32_t x = g.x0; x <= g.x1; ++x) {
            uint32_t v = c[x];
            if (v == 0)
                continue;
            uint32_t magnitude = v & 0x7FFFFFFFu;
            if (half != 0 && magnitude != 0) {
                const bool even = ((int64_t(y) * W + x) & 1) == 0;
                magnitude += even ? half - 1 : half;
            }
            c[x] = (v & kSignBit) ? uint32_t(0) - magnitude : magnitude;
        }
    }
}
