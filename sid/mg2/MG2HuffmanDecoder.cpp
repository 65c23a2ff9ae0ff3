/*
 * Turns a list of code counts and symbols into a binary tree, then derives from it a table indexed
 * by the next eight bits. decodeSymbol looks in that table first and walks the tree for longer
 * codes, so the table must be rebuilt whenever the tree changes. Clearing resets both, which is
 * why a failed build leaves a decoder without codes.
 */
#include "sid/mg2/MG2HuffmanDecoder.h"

#include <algorithm>
#include <iterator>

void MG2HuffmanDecoder::clear() noexcept
{
    std::fill(std::begin(m_tree), std::end(m_tree), kEmpty);
    buildFastTable();
}

SCStatus MG2HuffmanDecoder::build(const uint8_t counts[16], const uint8_t* symbols, size_t numSymbols)
{
    clear();
    uint32_t total = 0;
    for (int k = 0; k < 16; ++k)
        total += counts[k];
    if (total > 256 || total > numSymbols)
        return MG2_STATUS_DECODE;

    // Canonical assignment: consecutive codes within a length, doubled once per step in length.
    uint32_t nextFree = 1;
    // Counts 0, 2, 1 for lengths 1 to 3 give the codes 00, 01 and 100: after 01 the code is 2,
    // doubled to 4.
    uint32_t code = 0;
    uint32_t k = 0;
    for (uint32_t length = 1; length <= 16; ++length, code <<= 1) {
        for (uint32_t n = 0; n < counts[length - 1]; ++n, ++code, ++k) {
            if (code >> length) {
                // More codes of this length than the shorter ones leave room for.
                clear();
                return MG2_STATUS_DECODE;
            }
            uint32_t node = 0;
            for (uint32_t bit = length - 1; bit >= 1; --bit) {
                uint16_t& branch = m_tree[((code >> bit) & 1) * 256 + node];
                if (branch == kEmpty) {
                    // Node 0 is the root, so numbers 1 to 255 are left; 256 would read as a leaf.
                    if (nextFree >= 256) {
                        clear();
                        return MG2_STATUS_DECODE;
                    }
                    branch = uint16_t(nextFree++);
                } else if (branch >= 256) {
                    // A shorter code is a prefix of this one: only an over-full table gets here.
                    clear();
                    return MG2_STATUS_DECODE;
                }
                node = branch;
            }
            uint16_t& leaf = m_tree[(code & 1) * 256 + node];
            if (leaf != kEmpty) {
                clear();
                return MG2_STATUS_DECODE;
            }
            leaf = uint16_t(256 + symbols[k]);
        }
    }
    buildFastTable();
    return SC_STATUS_SUCCESS;
}

void MG2HuffmanDecoder::buildFastTable() noexcept
{
    for (uint32_t prefix = 0; prefix < 256; ++prefix) {
        uint32_t node = 0;
        for (uint32_t depth = 1;; ++depth) {
            uint32_t bit = (prefix >> (8 - depth)) & 1;
            uint32_t value = m_tree[bit * 256 + node];
            if (value >= 256 || depth == 8) {
                // A leaf reached early fills all prefixes that begin with its code: 100 for symbol
                // 5 puts (3 << 24) | 261 in entries 0x80 to 0x9F.
                m_fast[prefix] = (depth << 24) | value;
                break;
            }
            node = value;
        }
    }
}
