#pragma once
// The Huffman code of one MG2 band and the bit reader that its tiles are read through.

#include <cstddef>
#include <cstdint>

#include "core/SCUtilException.h"
#include "sid/mg2/MG2Status.h"

// Reads the entropy-coded bytes of one tile most significant bit first. Its state is the
// current byte, the next bit of it (0 = most significant) and the offset of the next byte to
// load. When the byte that becomes current is 0xFF, the byte after it (a stuffed 0x00) carries
// no bits and is skipped. The reader never looks past the `size` bytes it was given (the tile
// and the two bytes after it): a bit needed beyond them throws SCUtilException(8022), so a
// truncated or endless stream ends instead of reading foreign bytes or looping.
class MG2BitReader {
public:
    // Starts on the byte at `offset` as the current byte (stuffing after it skipped).
    MG2BitReader(const uint8_t* data, size_t size, size_t offset) noexcept : m_data(data), m_size(size), m_offset(offset)
    {
        load();
    }

    // Resumes a saved state: `offset` is the next byte to load, `current` the byte being read
    // and `bitPosition` its next bit (8: no bits left in the data).
    MG2BitReader(const uint8_t* data, size_t size, size_t offset, uint8_t current, uint32_t bitPosition) noexcept
        : m_data(data), m_size(size), m_offset(offset), m_current(current), m_bitPosition(bitPosition > 8 ? 8 : bitPosition)
    {
    }

    size_t getOffset() const noexcept { return m_offset; }
    uint8_t getCurrentByte() const noexcept { return m_current; }
    uint32_t getBitPosition() const noexcept { return m_bitPosition; }

    // The next n bits (1 to 16) as an unsigned value, first bit most significant.
    uint32_t getBits(uint32_t n)
    {
        uint32_t v = 0;
        while (n > 0) {
            if (m_bitPosition >= 8)
                throw SCUtilException(MG2_STATUS_DECODE);
            uint32_t left = 8 - m_bitPosition;
            uint32_t k = n < left ? n : left;
            v = (v << k) | ((uint32_t(m_current) >> (left - k)) & ((1u << k) - 1));
            n -= k;
            m_bitPosition += k;
            if (m_bitPosition == 8)
                load();
        }
        return v;
    }

    // The next 8 bits without taking them, zeros past the data; bitsAvailable() says how many
    // of them (up to 16) are real.
    uint32_t peek8() const noexcept
    {
        uint32_t next = m_offset < m_size ? m_data[m_offset] : 0;
        uint32_t window = (uint32_t(m_current) << 8) | next;
        return ((window << m_bitPosition) >> 8) & 0xFF;
    }
    uint32_t bitsAvailable() const noexcept { return (8 - m_bitPosition) + (m_offset < m_size ? 8 : 0); }

    // Takes n bits (at most 8, and at most bitsAvailable()).
    void consume(uint32_t n) noexcept
    {
        m_bitPosition += n;
        if (m_bitPosition >= 8) {
            uint32_t rest = m_bitPosition - 8;
            load();
            m_bitPosition += rest;
        }
    }

private:
    void load() noexcept
    {
        if (m_offset >= m_size) {
            m_current = 0;
            m_bitPosition = 8;
            return;
        }
        m_current = m_data[m_offset++];
        if (m_current == 0xFF)
            ++m_offset;
        m_bitPosition = 0;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset;
    uint8_t m_current = 0;
    uint32_t m_bitPosition = 8;
};

// A canonical Huffman code (ISO/IEC 10918-1 Annex C: codes assigned in order of length, then
// of position in the symbol list) kept as a binary tree of at most 256 internal nodes.
// Entry n of the tree is the branch taken from internal node n on a 0 bit, entry 256 + n the
// branch on a 1 bit; a branch below 256 names an internal node, 256 + s is a leaf of symbol s
// and 666 marks a branch no code uses.
class MG2HuffmanDecoder {
public:
    static constexpr uint16_t kEmpty = 666;

    // A code of no symbols: every bit sequence is an error.
    MG2HuffmanDecoder() noexcept { clear(); }

    // Builds the code from 16 code counts (count k: codes of length k + 1) and their symbols
    // in code order (numSymbols of them; the counts must not add up to more). Returns 0, or
    // 8022 for a table that does not fit the tree: more than 256 codes, more codes than
    // symbols, a code that overflows its length (more codes of a length than the shorter codes
    // leave room for) or more than 256 internal nodes. After a failure the decoder decodes
    // nothing.
    [[nodiscard]] SCStatus build(const uint8_t counts[16], const uint8_t* symbols, size_t numSymbols);

    // The next symbol from the reader; 8022 is thrown for bits that lead to an unused branch
    // or run past the reader's data.
    uint32_t decodeSymbol(MG2BitReader& reader) const
    {
        uint32_t e = m_fast[reader.peek8()];
        uint32_t length = e >> 24;
        if (length > reader.bitsAvailable())
            throw SCUtilException(MG2_STATUS_DECODE);
        reader.consume(length);
        uint32_t value = e & 0xFFFF;
        // Codes longer than 8 bits go on one branch per bit.
        while (value < 256)
            value = m_tree[reader.getBits(1) ? 256 + value : value];
        if (value > 511)
            throw SCUtilException(MG2_STATUS_DECODE);
        return value - 256;
    }

    // Entry i of the tree (0 to 511), for tests.
    uint16_t getEntry(uint32_t i) const noexcept { return m_tree[i]; }

private:
    void clear() noexcept;
    void buildFastTable() noexcept;

    uint16_t m_tree[512];
    // For every 8-bit prefix: the bits taken (top byte) and where they lead (low 16 bits: a
    // leaf 256 + s, an unused branch 666, or the internal node reached after 8 bits).
    uint32_t m_fast[256];
};
