/*
 * Serialises an MG2 image description to bytes and records where its parts land. The constructor
 * and setBlockSize cut each subband into blocks, callers fill in band data, and build writes
 * everything in one forward pass. Offsets that point ahead are first written as 0 and patched once
 * their target is reached, so an offset left at 0 marks an absent part. build does not alter the
 * writer, so one description can be written repeatedly.
 */
#include "support/MG2Writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// The sum is formed in 64 bits so that it cannot wrap for a large a and b.
uint32_t ceilDiv(uint32_t a, uint32_t b) { return uint32_t((uint64_t(a) + b - 1) / b); }

// Blocks of at most blockSize x blockSize covering a subband of width x height.
std::vector<MG2WriterBlock> cutIntoBlocks(uint32_t width, uint32_t height, uint32_t blockSize,
                                          uint32_t numBands)
{
    std::vector<MG2WriterBlock> blocks;
    // Both loops advance by blockSize, which must therefore be at least 1. A subband with no width
    // or no height yields no blocks.
    for (uint32_t y = 0; y < height; y += blockSize)
        for (uint32_t x = 0; x < width; x += blockSize) {
            MG2WriterBlock block;
            // The right and bottom edges are inclusive, hence the - 1. A width of 10 cut by 4
            // gives columns 0 to 3, 4 to 7 and 8 to 9.
            block.rect = SCIRect{int32_t(x), int32_t(y), int32_t(std::min(x + blockSize, width) - 1),
                                 int32_t(std::min(y + blockSize, height) - 1)};
            block.bands.resize(numBands);
            blocks.push_back(block);
        }
    return blocks;
}

}  // namespace

void MG2Writer::subbandSize(uint32_t width, uint32_t height, uint32_t levels, uint32_t index,
                            uint32_t& subbandWidth, uint32_t& subbandHeight)
{
    // Low-pass sizes per level: each halving rounds up.
    std::vector<uint32_t> w{width}, h{height};
    for (uint32_t k = 1; k <= levels; ++k) {
        w.push_back((w.back() + 1) / 2);
        h.push_back((h.back() + 1) / 2);
    }
    if (index == 0) {
        subbandWidth = w[levels];
        subbandHeight = h[levels];
        return;
    }
    const uint32_t level = levels - (index - 1) / 3;   // L for indices 1-3, then down to 1
    const uint32_t kind = (index - 1) % 3;              // 0 [xH, yL], 1 [xL, yH], 2 [xH, yH]
    const uint32_t lowW = w[level], lowH = h[level];
    // The high-pass size is the rounded-down half of the next finer low-pass, so both halves add
    // up to it. For width 5 and two levels, w is 5, 3, 2: level 1 splits 5 into 3 + 2 and level 2
    // splits 3 into 2 + 1.
    const uint32_t highW = w[level - 1] / 2, highH = h[level - 1] / 2;
    subbandWidth = kind == 1 ? lowW : highW;
    subbandHeight = kind == 0 ? lowH : highH;
}

MG2Writer::MG2Writer(uint32_t width_, uint32_t height_, uint32_t levels_, uint32_t bands_)
    : width(width_), height(height_), levels(levels_), numBands(bands_), subbands(3 * levels_ + 1)
{
    // A limit this large leaves a subband of up to 2147483647 samples a side in one block.
    setBlockSize(UINT32_MAX / 2);
}

MG2Writer& MG2Writer::setBlockSize(uint32_t blockSize)
{
    // Only the blocks are replaced; the present flag and dither offsets of a subband stay as they
    // were.
    for (uint32_t i = 0; i < subbands.size(); ++i) {
        uint32_t w = 0, h = 0;
        subbandSize(width, height, levels, i, w, h);
        subbands[i].blocks = cutIntoBlocks(w, h, blockSize, numBands);
    }
    return *this;
}

// Fills the slots of the current blocks, so a later setBlockSize discards the data again.
MG2Writer& MG2Writer::setAllBands(const MG2WriterBand& band)
{
    for (MG2WriterSubband& subband : subbands)
        for (MG2WriterBlock& block : subband.blocks)
            for (auto& slot : block.bands)
                slot = band;
    return *this;
}

MG2File MG2Writer::build() const
{
    MG2File file;
    ByteWriter& w = file.bytes;
    // The four letters and three version bytes put the band count at offset 7, and the four 32-bit
    // fields end at 23, where the subband offsets begin. The constants in MG2File depend on this
    // order.
    w.str("msid").u8(version[0]).u8(version[1]).u8(version[2]);
    w.u32(numBands).u32(levels).u32(width).u32(height);
    file.subbandOffsetsOffset = w.size();
    for (size_t i = 0; i < subbands.size(); ++i)
        w.u32(0);
    file.markersOffset = w.size();
    size_t metadataOffsetField = 0;
    if (metadata) {
        w.u8(0xFF).u8(0xD0);
        metadataOffsetField = w.size();
        w.u32(0);
    }
    if (region) {
        w.u8(0xFF).u8(0xD2).i32(region->x0).i32(region->y0).i32(region->x1).i32(region->y1);
        w.i32(levelOffset);
    }
    w.u8(terminator[0]).u8(terminator[1]);

    if (metadata) {
        file.metadataOffset = w.size();
        w.patchU32(metadataOffsetField, uint32_t(w.size()));
        w.u8(0xFF).u8(0xD1).bytes(*metadata);
    }

    file.subbands.resize(subbands.size());
    for (size_t i = 0; i < subbands.size(); ++i) {
        const MG2WriterSubband& subband = subbands[i];
        // Leaves the header offset at 0 and the layout entry without blocks.
        if (!subband.present)
            continue;
        MG2SubbandLayout& layout = file.subbands[i];
        layout.offset = w.size();
        w.patchU32(file.subbandOffsetsOffset + 4 * i, uint32_t(w.size()));
        w.u8(0xFF).u8(0xAC).u8(subband.ditherColOffset).u8(subband.ditherRowOffset);
        w.u32(uint32_t(subband.blocks.size()));

        // The block table, its band offsets patched once the band data is written.
        layout.blocks.resize(subband.blocks.size());
        // The whole table comes before any band data. Each record is one offset per band and four
        // rectangle edges, 28 bytes for 3 bands, and recordOffset is kept so the second loop can
        // patch it.
        for (size_t b = 0; b < subband.blocks.size(); ++b) {
            const MG2WriterBlock& block = subband.blocks[b];
            layout.blocks[b].recordOffset = w.size();
            for (uint32_t band = 0; band < numBands; ++band)
                w.u32(0);
            w.i32(block.rect.x0).i32(block.rect.y0).i32(block.rect.x1).i32(block.rect.y1);
        }

        for (size_t b = 0; b < subband.blocks.size(); ++b) {
            const MG2WriterBlock& block = subband.blocks[b];
            MG2BlockLayout& blockLayout = layout.blocks[b];
            blockLayout.bands.resize(numBands);
            const uint32_t blockWidth = uint32_t(block.rect.getNumCols());
            const uint32_t blockHeight = uint32_t(block.rect.getNumRows());
            // block.bands may be shorter than numBands; bands beyond its end are treated like
            // empty slots and keep offset 0.
            for (uint32_t band = 0; band < numBands && band < block.bands.size(); ++band) {
                if (!block.bands[band])
                    continue;
                const MG2WriterBand& data = *block.bands[band];
                MG2BandLayout& bandLayout = blockLayout.bands[band];
                bandLayout.offset = w.size();
                w.patchU32(blockLayout.recordOffset + 4 * band, uint32_t(w.size()));

                // A tile size of 0 is resolved here, so the file stores the actual size. A block
                // of 10 x 6 with 4 x 4 tiles has 3 across and 2 down, 6 in all.
                const uint32_t tw = data.tileWidth ? data.tileWidth : blockWidth;
                const uint32_t th = data.tileHeight ? data.tileHeight : blockHeight;
                const uint32_t numTiles = ceilDiv(blockHeight, th) * ceilDiv(blockWidth, tw);
                w.u8(0xFF).u8(0xAA).bytes(data.codeCounts.data(), data.codeCounts.size());
                w.bytes(data.symbols);
                uint32_t stepBits;
                // Copies the bit pattern of the float, so the step is stored with the same byte
                // order as the integer fields.
                std::memcpy(&stepBits, &data.step, 4);
                w.u32(stepBits).u32(tw).u32(th);
                bandLayout.tileTableOffset = w.size();
                for (uint32_t t = 0; t < numTiles; ++t)
                    w.u32(0);
                for (uint32_t t = 0; t < numTiles; ++t) {
                    bandLayout.tileOffsets.push_back(w.size());
                    w.patchU32(bandLayout.tileTableOffset + 4 * t, uint32_t(w.size()));
                    // The tile count follows from the sizes and not from the list: missing tiles
                    // get the filler, and surplus ones are not written. Given bytes go out
                    // verbatim, so stuffing must already be done.
                    if (t < data.tiles.size())
                        w.bytes(data.tiles[t]);
                    else
                        w.bytes({0xFF, 0xA3, 0x00, 0x00});
                }
                bandLayout.end = w.size();
            }
        }
    }
    return file;
}
