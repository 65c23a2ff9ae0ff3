#pragma once
// The coded data of one block of a subband: for each band either nothing or the band's header
// (Huffman table, quantisation step, tile size, tile offsets), through which the decoder reads
// the entropy-coded tiles.
//
// Band data, at a band data offset (big-endian):
//
//   0     2     FF AA
//   2     16    code counts: byte k is the number of Huffman codes of length k + 1
//   18    S     symbols, S = the sum of the counts, in code order
//   18+S  4     band step: IEEE single precision in a big-endian 32-bit word
//   22+S  4 4   tile width TW, tile height TH
//   30+S  4T    tile offsets, T = ceil(block height / TH) x ceil(block width / TW), row by row
//
// Tile t runs from its offset to the offset of tile t + 1; the last tile ends at the band's end
// offset (see MG2FileSubbandInfo). Each tile begins with FF A3.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCIRect.h"
#include "core/SCUtilException.h"

class MG2FileSubbandInfo;

// One band of a block as the decoder sees it.
class MG2Band {
public:
    virtual ~MG2Band();

    // True: the decoder leaves the band out.
    virtual bool isSkipped() const = 0;
    // The 16 code counts.
    virtual const uint8_t* getCodeCounts() const = 0;
    // getNumSymbols() symbols, one byte each.
    virtual const uint8_t* getSymbols() const = 0;
    virtual uint32_t getNumSymbols() const = 0;
    virtual float getStep() const = 0;
    virtual void getTileSize(uint32_t& width, uint32_t& height) const = 0;
    virtual uint32_t getNumTiles() const = 0;
    // Bytes of tile t (0 for a tile number not below getNumTiles()).
    virtual uint32_t getTileLength(uint32_t tile) const = 0;
    // Reads tile t: data points at getTileLength(t) + 2 bytes, the tile's own and the two that
    // follow it in the file (FF FF where the file ends sooner). The bytes stay valid until the
    // next read of the same subband. 3 for a tile number not below getNumTiles(); 8101 or 8103
    // when the file cannot give the tile's bytes.
    [[nodiscard]] virtual SCStatus readTile(uint32_t tile, const uint8_t*& data) = 0;

protected:
    MG2Band() = default;
};

// A band read from the file.
class FileBand : public MG2Band {
public:
    // endOffset: where the band's last tile ends.
    FileBand(MG2FileSubbandInfo& owner, uint64_t endOffset) noexcept;
    ~FileBand() override;

    // Reads the band header at offset (the stream open) for a block of the given size.
    //   8106  no FF AA
    //   8101  a short read; a tile width or height of 0; a header whose T tile offsets do not fit
    //         between offset and the end offset; tile offsets that decrease, leave a tile fewer
    //         than the two bytes of its FF A3 marker, or pass the end offset
    //   8103  a failed seek
    [[nodiscard]] SCStatus readHeader(uint64_t offset, uint32_t blockWidth, uint32_t blockHeight);

    bool isSkipped() const override { return false; }
    const uint8_t* getCodeCounts() const override { return m_codeCounts; }
    const uint8_t* getSymbols() const override { return m_symbols.data(); }
    uint32_t getNumSymbols() const override { return static_cast<uint32_t>(m_symbols.size()); }
    float getStep() const override { return m_step; }
    void getTileSize(uint32_t& width, uint32_t& height) const override;
    uint32_t getNumTiles() const override { return static_cast<uint32_t>(m_tileOffsets.size()); }
    uint32_t getTileLength(uint32_t tile) const override;
    [[nodiscard]] SCStatus readTile(uint32_t tile, const uint8_t*& data) override;

    uint64_t getEndOffset() const noexcept { return m_endOffset; }
    uint32_t getTileOffset(uint32_t tile) const { return m_tileOffsets.at(tile); }

private:
    uint32_t m_tileWidth = 0;
    uint32_t m_tileHeight = 0;
    float m_step = 0.0f;
    std::vector<uint32_t> m_tileOffsets;
    uint8_t m_codeCounts[16] = {};
    std::vector<uint8_t> m_symbols;
    MG2FileSubbandInfo* m_owner;
    uint64_t m_endOffset;
};

// The bands of one block: band slot b holds band b's data, or nothing when the block stores no
// data for it.
class MG2BlockSet {
public:
    MG2BlockSet(uint32_t numBands, uint32_t blockNumber, const SCIRect& rect);
    ~MG2BlockSet();
    MG2BlockSet(const MG2BlockSet&) = delete;
    MG2BlockSet& operator=(const MG2BlockSet&) = delete;

    uint32_t getNumBands() const noexcept { return static_cast<uint32_t>(m_bands.size()); }
    uint32_t getBlockNumber() const noexcept { return m_blockNumber; }
    // Inclusive, in the subband's sample coordinates.
    const SCIRect& getRect() const noexcept { return m_rect; }
    // Null for a band without data and for b not below getNumBands().
    MG2Band* getBand(uint32_t b) const noexcept;
    FileBand* getFileBand(uint32_t b) const noexcept;

    void setBand(uint32_t b, std::unique_ptr<FileBand> band);

private:
    uint32_t m_blockNumber;
    SCIRect m_rect;
    std::vector<std::unique_ptr<FileBand>> m_bands;
};
