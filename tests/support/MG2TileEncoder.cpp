/*
 * Converts quantised samples to symbols, builds a Huffman code from their frequencies and writes
 * the coded bytes of a tile. The steps depend on each other in that order: symbolizeMG2Samples
 * makes the symbols, countMG2Symbols adds them up over as many tiles as share a code,
 * makeMG2HuffmanCode derives the code, and encodeMG2Symbols writes with it. A tile can only be
 * written with a code whose frequencies included its symbols.
 */
#include "support/MG2TileEncoder.h"

#include <algorithm>
#include <stdexcept>

std::vector<MG2TestSymbol> symbolizeMG2Samples(const std::vector<int32_t>& samples)
{
    std::vector<MG2TestSymbol> out;
    size_t i = 0;
    while (i < samples.size()) {
        if (samples[i] == 0) {
            size_t run = 0;
            // Stops at 65535, the most that 16 extra bits hold. A longer run continues as a new
            // one: 100000 zeros become runs of 65535 and 34465.
            while (i + run < samples.size() && samples[i + run] == 0 && run < 65535)
                ++run;
            i += run;
            if (run <= 100)
                out.push_back({uint8_t(run), 0, 0});
            else if (run <= 255)
                out.push_back({105, uint32_t(run), 8});
            else
                out.push_back({106, uint32_t(run), 16});
            continue;
        }
        int32_t v = samples[i++];
        // This range maps to symbols 107 to 255, directly above the run and escape symbols. Zero
        // was consumed by the run branch, so 180 is not produced here.
        if (v >= -73 && v <= 75)
            out.push_back({uint8_t(v + 180), 0, 0});
        else {
            // Widening before the negation keeps the most negative int32_t from overflowing. A
            // value of -100 becomes symbol 102 with 100 in 8 extra bits.
            uint32_t m = uint32_t(v < 0 ? -int64_t(v) : v);
            if (m <= 255)
                out.push_back({uint8_t(v > 0 ? 101 : 102), m, 8});
            else
                out.push_back({uint8_t(v > 0 ? 103 : 104), std::min<uint32_t>(m, 65535), 16});
        }
    }
    return out;
}

void countMG2Symbols(const std::vector<MG2TestSymbol>& symbols, uint64_t freq[256])
{
    // Extra bits are written raw after the code, so they play no part in the frequencies.
    for (const MG2TestSymbol& s : symbols)
        ++freq[s.symbol];
}

MG2TestHuffmanCode makeMG2HuffmanCode(const uint64_t freqIn[256])
{
    // Code sizes by the procedure of ISO/IEC 10918-1 Annex K.2 (Figures K.1 to K.3), with the
    // reserved extra symbol that keeps the all-ones code unused.
    uint64_t freq[257];
    int codesize[257] = {};
    int others[257];
    for (int i = 0; i < 256; ++i)
        freq[i] = freqIn[i];
    freq[256] = 1;
    for (int i = 0; i < 257; ++i)
        others[i] = -1;
    for (;;) {
        int c1 = -1, c2 = -1;
        for (int i = 0; i < 257; ++i) {
            if (freq[i] == 0)
                continue;
            // The <= sends ties to the higher index. The reserved symbol, last and of frequency 1,
            // is therefore picked first and ends up with one of the longest codes.
            if (c1 < 0 || freq[i] <= freq[c1]) {
                c2 = c1;
                c1 = i;
            } else if (c2 < 0 || freq[i] <= freq[c2])
                c2 = i;
        }
        if (c2 < 0)
            break;
        // The sum must be stored before the walk below, which moves c1 to the end of its chain.
        // others links the symbols of one subtree, and each of them gets one bit longer when two
        // subtrees merge.
        freq[c1] += freq[c2];
        freq[c2] = 0;
        ++codesize[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++codesize[c1];
        }
        others[c1] = c2;
        ++codesize[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++codesize[c2];
        }
    }
    int bits[40] = {};
    for (int i = 0; i < 257; ++i)
        if (codesize[i]) {
            if (codesize[i] >= 40)
                throw std::runtime_error("code too long");
            ++bits[codesize[i]];
        }
    // Shortens codes without changing their number or the code space used. Two codes of length i
    // go: one takes their common prefix at i - 1, and the other shares an extended code of length
    // j, making two of length j + 1. For i = 17 and j = 15, lengths 17, 17, 15 become 16, 16, 16.
    for (int i = 39; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    // Removes one code of the longest length still in use. A lone symbol and the reserved one both
    // have length 1, so one code of length 1 remains.
    int i = 16;
    while (bits[i] == 0)
        --i;
    bits[i] -= 1;  // drop the reserved symbol

    MG2TestHuffmanCode code;
    // Symbols sorted by code size (then by value), the reserved one left out.
    std::vector<int> order;
    for (int s = 0; s < 256; ++s)
        if (codesize[s])
            order.push_back(s);
    // codesize still holds the lengths before limiting and serves only to rank the symbols; the
    // final lengths come from bits, handed out in this order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return codesize[a] < codesize[b]; });
    if (order.size() == 1) {
        bits[1] = 1;
        for (int l = 2; l <= 16; ++l)
            bits[l] = 0;
    }
    size_t k = 0;
    uint32_t c = 0;
    // Codes count up within a length and double when moving to the next. With frequencies 5 and 3
    // the codes are 0 and 10, leaving 11, the all-ones code, unused.
    for (int l = 1; l <= 16; ++l, c <<= 1) {
        code.counts[l - 1] = uint8_t(bits[l]);
        for (int n = 0; n < bits[l]; ++n, ++k, ++c) {
            int s = order.at(k);
            code.symbols.push_back(uint8_t(s));
            code.code[s] = uint16_t(c);
            code.length[s] = uint8_t(l);
        }
    }
    return code;
}

namespace {

// Holds up to 7 pending bits between calls to put, so flush must follow the last one or they are
// lost.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void put(uint32_t value, int n)
    {
        for (int b = n - 1; b >= 0; --b) {
            m_byte = uint8_t((m_byte << 1) | ((value >> b) & 1));
            if (++m_count == 8)
                emit();
        }
    }
    void flush()
    {
        if (m_count > 0) {
            m_byte = uint8_t(m_byte << (8 - m_count));
            emit();
        }
    }

private:
    void emit()
    {
        m_out.push_back(m_byte);
        // Applies only to bytes that pass through the writer; the FF A3 marker is placed in the
        // vector beforehand and stays unstuffed.
        if (m_byte == 0xFF)
            m_out.push_back(0x00);
        m_byte = 0;
        m_count = 0;
    }
    std::vector<uint8_t>& m_out;
    uint8_t m_byte = 0;
    int m_count = 0;
};

}  // namespace

std::vector<uint8_t> encodeMG2Symbols(const std::vector<MG2TestSymbol>& symbols, const MG2TestHuffmanCode& code)
{
    std::vector<uint8_t> out = {0xFF, 0xA3};
    BitWriter w(out);
    for (const MG2TestSymbol& s : symbols) {
        // Length 0 means the symbol was not counted when the code was built.
        if (code.length[s.symbol] == 0)
            throw std::runtime_error("symbol without a code");
        w.put(code.code[s.symbol], code.length[s.symbol]);
        if (s.extraBits)
            w.put(s.extra, s.extraBits);
    }
    w.flush();
    return out;
}

std::vector<uint8_t> encodeMG2Tile(const std::vector<int32_t>& samples, const MG2TestHuffmanCode& code)
{
    if (std::all_of(samples.begin(), samples.end(), [](int32_t v) { return v == 0; }))
        return {0xFF, 0xA3};
    return encodeMG2Symbols(symbolizeMG2Samples(samples), code);
}
