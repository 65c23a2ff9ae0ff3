#pragma once
// Writes MG2 files for tests from a description of their parts, and records where every part
// landed so that tests can patch fields or cut the file to make it malformed.
//
// Layout written: the fixed header with its markers, the metadata block (FF D1 + records) when
// there is one, then subband by subband in subband order its header, its block table and the
// band data of its blocks (block by block, band by band: FF AA header, then the tiles). So every
// band's last tile ends where the next band data, the next subband or the file begins, as a
// reader expects.
//
// The writer is independent of the library's decoder: it shares only the byte helpers.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/SCIRect.h"
#include "support/ByteWriter.h"

// The data of one band of one block.
struct MG2WriterBand {
    // Byte k: the number of Huffman codes of length k + 1; symbols in code order.
    std::array<uint8_t, 16> codeCounts{{1}};
    std::vector<uint8_t> symbols{0};
    float step = 1.0f;
    // 0: the block's width (height), one tile across (down).
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    // The coded bytes of each tile, row by row of tiles, each beginning with FF A3. Tiles not
    // given here are written as FF A3 00 00.
    std::vector<std::vector<uint8_t>> tiles;
};

struct MG2WriterBlock {
    // Inclusive, in the subband's sample coordinates.
    SCIRect rect;
    // One entry per band of the image; nullopt: the block stores nothing for that band.
    std::vector<std::optional<MG2WriterBand>> bands;
};

struct MG2WriterSubband {
    // false: the header's offset for the subband is 0.
    bool present = true;
    uint8_t ditherColOffset = 0;
    uint8_t ditherRowOffset = 0;
    std::vector<MG2WriterBlock> blocks;
};

// Where the parts of a written file are (byte offsets from the start).
struct MG2BandLayout {
    size_t offset = 0;            // FF AA
    size_t tileTableOffset = 0;   // the first tile offset
    std::vector<size_t> tileOffsets;
    size_t end = 0;               // one past the last tile
};
struct MG2BlockLayout {
    size_t recordOffset = 0;
    std::vector<MG2BandLayout> bands;   // offset 0 for a band without data
};
struct MG2SubbandLayout {
    size_t offset = 0;   // 0 for a subband left out
    std::vector<MG2BlockLayout> blocks;
};

struct MG2File {
    ByteWriter bytes{ByteWriter::Endian::Big};
    size_t subbandOffsetsOffset = 0;   // the first of the 3L + 1 offsets in the fixed header
    size_t markersOffset = 0;          // the first marker after them
    size_t metadataOffset = 0;         // FF D1, 0 without metadata
    std::vector<MG2SubbandLayout> subbands;

    // Header fields (fixed offsets).
    static constexpr size_t MAJOR_VERSION = 4, MINOR_VERSION = 5, BANDS = 7, LEVELS = 11,
                            WIDTH = 15, HEIGHT = 19;

    const std::vector<uint8_t>& vector() const { return bytes.vector(); }
    // The first length bytes.
    std::vector<uint8_t> prefix(size_t length) const { return bytes.prefix(length); }
};

class MG2Writer {
public:
    // One subband entry per subband (3 x levels + 1), each present with one block covering it
    // (or none when the subband is empty), no band data: an image that decodes as zeros.
    MG2Writer(uint32_t width, uint32_t height, uint32_t levels, uint32_t bands);

    // Width and height of subband `index` (subband order: 0 the coarsest low-pass, then per
    // level from the coarsest the [x high, y low], [x low, y high], [x high, y high] subbands).
    static void subbandSize(uint32_t width, uint32_t height, uint32_t levels, uint32_t index,
                            uint32_t& subbandWidth, uint32_t& subbandHeight);

    // Re-cuts every subband into blocks of at most blockSize x blockSize samples, keeping no
    // band data.
    MG2Writer& setBlockSize(uint32_t blockSize);
    // Gives every band of every block the given data (tiles filled in as the band says).
    MG2Writer& setAllBands(const MG2WriterBand& band);

    uint32_t width, height, levels, numBands;
    std::array<uint8_t, 3> version{{1, 1, 0}};
    // Classical records written as the metadata block; nullopt: no FF D0 marker.
    std::optional<std::vector<uint8_t>> metadata;
    // The FF D2 marker: region (full-image pixels at its level) and level offset.
    std::optional<SCIRect> region;
    int32_t levelOffset = 0;
    // The two bytes after the last marker.
    std::array<uint8_t, 2> terminator{{0xFF, 0xD3}};
    std::vector<MG2WriterSubband> subbands;

    MG2File build() const;
};
