#pragma once
// Test-side entropy coder for MG2 tiles, written from the format description independently of
// the library's decoder: symbol choice, length-limited canonical Huffman codes, and the MSB-first
// bit writer with 0xFF stuffing.

#include <cstdint>
#include <vector>

// A band's Huffman code: 16 code counts, the symbols in code order, and per symbol its code.
struct MG2TestHuffmanCode {
    uint8_t counts[16] = {};
    std::vector<uint8_t> symbols;
    uint16_t code[256] = {};
    uint8_t length[256] = {};  // 0: the symbol has no code
};

// One coded symbol and the extra bits that follow it (most significant first).
struct MG2TestSymbol {
    uint8_t symbol;
    uint32_t extra;
    uint8_t extraBits;
};

// The symbols of a tile's samples in raster order: zero runs (0-100 as the symbol itself, longer
// ones as 105 + 8 bits or 106 + 16 bits), values -73..75 as value + 180, others as 101/102 (8-bit
// magnitude) or 103/104 (16-bit magnitude). Magnitudes above 65535 are clamped.
std::vector<MG2TestSymbol> symbolizeMG2Samples(const std::vector<int32_t>& samples);

// Adds the symbols' frequencies to freq[256].
void countMG2Symbols(const std::vector<MG2TestSymbol>& symbols, uint64_t freq[256]);

// A Huffman code for the symbols of non-zero frequency, no code longer than 16 bits (lengths
// limited as in ISO/IEC 10918-1 Annex K.2), codes assigned canonically. A lone symbol gets a
// one-bit code.
MG2TestHuffmanCode makeMG2HuffmanCode(const uint64_t freq[256]);

// A tile's entropy-coded data: FF A3, then the symbols, padded with 0 bits to a byte, every
// 0xFF followed by a stuffed 0x00. A tile whose samples are all 0 is the marker alone (the bytes
// after it, the next marker, then make it an empty tile).
std::vector<uint8_t> encodeMG2Tile(const std::vector<int32_t>& samples, const MG2TestHuffmanCode& code);
// The same from symbols already made.
std::vector<uint8_t> encodeMG2Symbols(const std::vector<MG2TestSymbol>& symbols, const MG2TestHuffmanCode& code);
