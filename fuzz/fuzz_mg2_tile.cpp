// libFuzzer target: one MG2 band's Huffman table and one tile's entropy-coded bytes, decoded
// whole, through a window, and in strips of rows resumed from the saved decoder state, then
// dequantised with dither. Input: 16 code counts, their symbols, a byte each for the tile's
// width and height (1-64) and the strip height, then the tile's data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sid/mg2/MG2Dequantizer.h"
#include "sid/mg2/MG2HuffmanDecoder.h"
#include "sid/mg2/MG2TileDecoder.h"

namespace {

void decodeInStrips(const MG2HuffmanDecoder& huffman, const std::vector<uint8_t>& tileData, const SCIRect& tile,
                    int32_t x0, int32_t x1, int32_t stripHeight)
{
    std::unique_ptr<MG2TileResumeState> state;
    std::vector<int32_t> samples;
    std::vector<float> values;
    const uint8_t ditherOffsets[2] = {127, 3};
    for (int32_t y = tile.y0; y <= tile.y1; y += stripHeight) {
        const SCIRect e{x0, y, x1, std::min(tile.y1, y + stripHeight - 1)};
        samples.assign(size_t(e.getNumCols() * e.getNumRows()), 0);
        values.resize(samples.size());
        try {
            state = decodeMG2Tile(huffman, tileData.data(), tileData.size(), samples.data(), tile, e, state.get());
        } catch (const SCUtilException&) {
            return;
        }
        MG2Dequantizer(e, ditherOffsets).dequantize(values.data(), samples.data(), 0.75f);
        if (!state)
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16 + 3 || size > 0x10000)
        return 0;
    uint8_t counts[16];
    std::copy(data, data + 16, counts);
    size_t numSymbols = 0;
    for (uint8_t c : counts)
        numSymbols += c;
    size_t at = 16;
    if (size - at < numSymbols + 3)
        return 0;
    const uint8_t* symbols = data + at;
    at += numSymbols;
    const int32_t width = 1 + data[at] % 64, height = 1 + data[at + 1] % 64, stripHeight = 1 + data[at + 2] % 16;
    at += 3;
    MG2HuffmanDecoder huffman;
    if (huffman.build(counts, symbols, numSymbols) != SC_STATUS_SUCCESS)
        return 0;
    // The tile's bytes and the two that follow every tile in a file.
    std::vector<uint8_t> tileData(data + at, data + size);
    tileData.push_back(0xFF);
    tileData.push_back(0xA3);
    const SCIRect tile{100, 7, 100 + width - 1, 7 + height - 1};
    decodeInStrips(huffman, tileData, tile, tile.x0, tile.x1, height);
    decodeInStrips(huffman, tileData, tile, tile.x0 + width / 3, tile.x1 - width / 4, stripHeight);
    decodeInStrips(huffman, tileData, tile, tile.x0, tile.x1, stripHeight);
    return 0;
}
