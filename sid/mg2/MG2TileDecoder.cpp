/*
 * Turns a tile's bit stream into coefficients strip by strip and keeps the point where an
 * unfinished tile stopped. A decode starts at the marker or from a saved state, then walks the
 * tile in raster order by one running position, storing just the samples inside the wanted
 * rectangle. The returned state goes through the cache's update and comes back by find for the
 * next strip, so strips must come in increasing row order: the position only moves forward.
 */
#include "sid/mg2/MG2TileDecoder.h"

std::unique_ptr<MG2TileResumeState> decodeMG2Tile(const MG2HuffmanDecoder& huffman, const uint8_t* data, size_t size,
                                                  int32_t* output, const SCIRect& tile, const SCIRect& needed,
                                                  const MG2TileResumeState* state)
{
    int64_t pos = 0;
    MG2BitReader reader = [&] {
        if (state)
            return MG2BitReader(data, size, size_t(state->byteOffset < 0 ? 0 : state->byteOffset), state->currentByte,
                                uint32_t(state->bitPosition < 0 ? 8 : state->bitPosition));
        if (size < 2 || data[0] != 0xFF || data[1] != 0xA3)
            throw SCUtilException(MG2_STATUS_TILE_MARKER);
        return MG2BitReader(data, size, 2);
    }();
    if (state)
        pos = state->position;
    else if (size >= 4 && data[2] == 0xFF && data[3] != 0)
        return nullptr;  // a tile without coded samples: all zeros

    const int64_t tileWidth = tile.getNumCols();
    const int64_t neededWidth = needed.getNumCols();
    const int64_t ex0 = int64_t(needed.x0) - tile.x0;
    const int64_t ex1 = int64_t(needed.x1) - tile.x0;
    const int64_t ey0 = int64_t(needed.y0) - tile.y0;
    const int64_t ey1 = int64_t(needed.y1) - tile.y0;
    const int64_t lastPos = ey1 * tileWidth + ex1;

    int64_t row = pos / tileWidth;
    int64_t rowStart = row * tileWidth;
    // A zero run may carry pos past lastPos into later rows. With a 64-wide tile and rows 0 to 7
    // wanted in full, lastPos is 511; a run of 100 from 500 ends at 600, and the next strip
    // resumes there, leaving samples 512 to 599 at the zeros its output came with.
    while (pos <= lastPos) {
        uint32_t symbol = huffman.decodeSymbol(reader);
        int32_t value;
        if (symbol <= 100) {
            pos += symbol;
            continue;
        }
        switch (symbol) {
        case 101: value = int32_t(reader.getBits(8)); break;
        case 102: value = -int32_t(reader.getBits(8)); break;
        case 103: value = int32_t(reader.getBits(16)); break;
        case 104: value = -int32_t(reader.getBits(16)); break;
        case 105: pos += reader.getBits(8); continue;
        case 106: pos += reader.getBits(16); continue;
        default: value = int32_t(symbol) - 180; break;
        }
        // Runs leave row and rowStart stale and can skip several rows, so both are recomputed by
        // division, but only once a sample needs them.
        if (pos >= rowStart + tileWidth) {
            row = pos / tileWidth;
            rowStart = row * tileWidth;
        }
        int64_t col = pos - rowStart;
        if (row >= ey0 && row <= ey1 && col >= ex0 && col <= ex1)
            output[(row - ey0) * neededWidth + (col - ex0)] = value;
        ++pos;
    }

    // Both edges must match: a rectangle on the last row that stops short of the last column still
    // returns a state.
    if (needed.x1 == tile.x1 && needed.y1 == tile.y1)
        return nullptr;
    auto next = std::make_unique<MG2TileResumeState>();
    next->byteOffset = int32_t(reader.getOffset());
    next->currentByte = reader.getCurrentByte();
    next->bitPosition = int32_t(reader.getBitPosition());
    next->position = pos;
    return next;
}

MG2TileCacheEntry* MG2TileCache::find(int32_t band, int32_t block, int32_t subband, int32_t tile) noexcept
{
    const auto it = m_entries.find(Key{band, block, subband, tile});
    return it != m_entries.end() ? &it->second : nullptr;
}

void MG2TileCache::update(MG2TileCacheEntry* found, int32_t band, int32_t block, int32_t subband, int32_t tile,
                          std::unique_ptr<MG2TileResumeState> state)
{
    if (found) {
        // found points into m_entries, so the caller must not use it after the erase.
        if (state)
            found->state = std::move(state);
        else
            m_entries.erase(Key{found->band, found->block, found->subband, found->tile});
        return;
    }
    if (state)
        m_entries.emplace(Key{band, block, subband, tile}, MG2TileCacheEntry{band, block, subband, tile, std::move(state)});
}
