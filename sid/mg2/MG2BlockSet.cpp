#include "sid/mg2/MG2BlockSet.h"

#include <algorithm>
#include <cstring>

#include "io/SCIOStreamInf.h"
#include "io/SCIOStreamReader.h"
#include "sid/mg2/MG2FileDBInfo.h"
#include "sid/mg2/MG2Status.h"
#include "sid/mg2/MG2SubbandInfo.h"

namespace {

// Marker, code counts, then step, tile width and tile height around the symbols.
constexpr uint64_t FIXED_HEADER_BYTES = 2 + 16 + 4 + 4 + 4;
// Every tile holds at least its FF A3 marker.
constexpr uint64_t MIN_TILE_BYTES = 2;

uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

MG2Band::~MG2Band() = default;

FileBand::FileBand(MG2FileSubbandInfo& owner, uint64_t endOffset) noexcept
    : m_owner(&owner), m_endOffset(endOffset)
{
}

FileBand::~FileBand() = default;

SCStatus FileBand::readHeader(uint64_t offset, uint32_t blockWidth, uint32_t blockHeight)
{
    SCIOStreamInf& stream = m_owner->getOwner().getStream();
    if (offset > uint64_t(INT64_MAX) || stream.seek(int64_t(offset), SCIOSeekDir::Begin) != 0)
        return MG2_STATUS_IO_ERROR;
    SCIOStreamReader reader(stream);

    uint8_t marker[2];
    if (!reader.readBytes(marker, 2))
        return MG2_STATUS_READ_ERROR;
    if (marker[0] != 0xFF || marker[1] != 0xAA)
        return MG2_STATUS_BAD_MARKER;
    if (!reader.readBytes(m_codeCounts, 16))
        return MG2_STATUS_READ_ERROR;
    uint32_t numSymbols = 0;
    for (uint8_t count : m_codeCounts)
        numSymbols += count;
    m_symbols.assign(numSymbols, 0);
    if (numSymbols > 0 && !reader.readBytes(m_symbols.data(), numSymbols))
        return MG2_STATUS_READ_ERROR;

    uint32_t stepBits = 0;
    if (!reader.readUInt32(stepBits) || !reader.readUInt32(m_tileWidth) ||
        !reader.readUInt32(m_tileHeight))
        return MG2_STATUS_READ_ERROR;
    std::memcpy(&m_step, &stepBits, sizeof m_step);
    if (m_tileWidth == 0 || m_tileHeight == 0 || blockWidth == 0 || blockHeight == 0)
        return MG2_STATUS_READ_ERROR;

    // The tile table must lie inside the band's bytes (and the file) before it is allocated.
    const uint64_t numTiles = ceilDiv(blockHeight, m_tileHeight) * ceilDiv(blockWidth, m_tileWidth);
    const uint64_t limit = std::min(m_endOffset, m_owner->getOwner().getFileSize());
    const uint64_t headerBytes = FIXED_HEADER_BYTES + numSymbols;
    if (limit < offset || limit - offset < headerBytes || (limit - offset - headerBytes) / 4 < numTiles)
        return MG2_STATUS_READ_ERROR;
    m_tileOffsets.assign(size_t(numTiles), 0);
    for (uint32_t& tileOffset : m_tileOffsets)
        if (!reader.readUInt32(tileOffset))
            return MG2_STATUS_READ_ERROR;

    // Tiles follow each other and end by the band's end, each with room for its marker.
    for (size_t t = 0; t < m_tileOffsets.size(); ++t) {
        const uint64_t next = t + 1 < m_tileOffsets.size() ? m_tileOffsets[t + 1] : m_endOffset;
        if (next < m_tileOffsets[t] || next - m_tileOffsets[t] < MIN_TILE_BYTES ||
            next - m_tileOffsets[t] > UINT32_MAX - MIN_TILE_BYTES)
            return MG2_STATUS_READ_ERROR;
    }
    return SC_STATUS_SUCCESS;
}

void FileBand::getTileSize(uint32_t& width, uint32_t& height) const
{
    width = m_tileWidth;
    height = m_tileHeight;
}

uint32_t FileBand::getTileLength(uint32_t tile) const
{
    if (tile >= m_tileOffsets.size())
        return 0;
    const uint64_t next = tile + 1 < m_tileOffsets.size() ? m_tileOffsets[tile + 1] : m_endOffset;
    return uint32_t(next - m_tileOffsets[tile]);
}

SCStatus FileBand::readTile(uint32_t tile, const uint8_t*& data)
{
    if (tile >= m_tileOffsets.size())
        return SC_STATUS_OUT_OF_RANGE;
    // The tile's own bytes must be there; the two after it are a look-ahead for the entropy
    // decoder, which the last tile of the file does not have.
    return m_owner->readBytes(m_tileOffsets[tile], getTileLength(tile), MIN_TILE_BYTES, data);
}

MG2BlockSet::MG2BlockSet(uint32_t numBands, uint32_t blockNumber, const SCIRect& rect)
    : m_blockNumber(blockNumber), m_rect(rect), m_bands(numBands)
{
}

MG2BlockSet::~MG2BlockSet() = default;

MG2Band* MG2BlockSet::getBand(uint32_t b) const noexcept { return getFileBand(b); }

FileBand* MG2BlockSet::getFileBand(uint32_t b) const noexcept
{
    return b < m_bands.size() ? m_bands[b].get() : nullptr;
}

void MG2BlockSet::setBand(uint32_t b, std::unique_ptr<FileBand> band)
{
    m_bands.at(b) = std::move(band);
}
