#pragma once
// Entropy decoding of one MG2 tile into quantised coefficients, and the cache of saved decoder
// states through which a tile read across several strips resumes where the last strip stopped.
//
// A tile's data begins with FF A3; after it come the Huffman-coded symbols of the tile's
// samples in raster order over the whole tile:
//   0-100    a run of that many zero samples
//   101/102  one sample +v / -v, v the next 8 bits
//   103/104  one sample +v / -v, v the next 16 bits
//   105/106  a run of v zero samples, v the next 8 / 16 bits
//   107-255  one sample of value symbol - 180 (-73 to 75)
// A tile whose first data byte is 0xFF followed by a non-zero byte holds no coded samples.

#include <cstdint>
#include <array>
#include <map>
#include <memory>

#include "core/SCIRect.h"
#include "sid/mg2/MG2HuffmanDecoder.h"

// Where the decode of a tile stopped: the offset (from the start of the tile's data, marker
// included) of the next byte to load, the byte being read, its next bit (0 = most significant;
// 8 when the data is used up) and the number of the tile's samples consumed so far in raster
// order over the whole tile.
struct MG2TileResumeState {
    int32_t byteOffset = 0;
    uint8_t currentByte = 0;
    int32_t bitPosition = 0;
    int64_t position = 0;
};

// Decodes the samples of `needed` (E, inclusive, inside `tile`, both in subband coordinates)
// from one tile's data (`size` bytes: the tile and the two that follow it) into `output`, which
// holds E's samples row-major and must be zero on entry (zero runs leave it as it is). Samples
// outside E are consumed and dropped; decoding stops once E's last sample has been passed.
// `state` resumes an earlier decode of the same tile (the caller asks for rows in increasing
// order, so its position lies before E's first sample). Returns the state to resume from, or
// none when E reaches the tile's last row and column (the tile is finished) or the tile holds no
// coded samples. Throws SCUtilException: 8021 for data without FF A3, 8022 for a bit sequence
// that leads nowhere in the code or needs bits beyond the data.
std::unique_ptr<MG2TileResumeState> decodeMG2Tile(const MG2HuffmanDecoder& huffman, const uint8_t* data, size_t size,
                                                  int32_t* output, const SCIRect& tile, const SCIRect& needed,
                                                  const MG2TileResumeState* state);

// One saved tile state, keyed by band, block, subband index and tile number.
struct MG2TileCacheEntry {
    int32_t band = 0;
    int32_t block = 0;
    int32_t subband = 0;
    int32_t tile = 0;
    std::unique_ptr<MG2TileResumeState> state;
};

// The saved states of the tiles that a decode has begun but not finished, ordered by their keys
// so that a lookup does not walk every tile a wide strip stopped inside; there is no size limit
// (one entry per such tile). The decoder empties it at every decode begin and end.
class MG2TileCache {
public:
    // The entry with all four keys, or null.
    MG2TileCacheEntry* find(int32_t band, int32_t block, int32_t subband, int32_t tile) noexcept;
    // After a decode of the tile that `found` (the result of find, possibly null) was looked up
    // for: a returned state replaces the entry's or goes into a new front entry; no state
    // removes the entry.
    void update(MG2TileCacheEntry* found, int32_t band, int32_t block, int32_t subband, int32_t tile,
                std::unique_ptr<MG2TileResumeState> state);
    void clear() noexcept { m_entries.clear(); }
    size_t size() const noexcept { return m_entries.size(); }

private:
    using Key = std::array<int32_t, 4>;  // band, block, subband, tile
    std::map<Key, MG2TileCacheEntry> m_entries;
};
