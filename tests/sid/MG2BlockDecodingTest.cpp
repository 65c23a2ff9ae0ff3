// Entropy decoding of MG2 tiles, the Huffman code construction and dequantisation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sid/mg2/MG2Dequantizer.h"
#include "sid/mg2/MG2HuffmanDecoder.h"
#include "sid/mg2/MG2Status.h"
#include "sid/mg2/MG2TileDecoder.h"
#include "support/MG2TileEncoder.h"
#include "support/ThrownStatus.h"

namespace {

// Packs a string of '0' and '1' MSB first, padding with 0 bits, with FF stuffing.
std::vector<uint8_t> packBits(const std::string& bits)
{
    std::vector<uint8_t> out;
    uint8_t b = 0;
    int n = 0;
    for (char c : bits) {
        b = uint8_t((b << 1) | (c == '1'));
        if (++n == 8) {
            out.push_back(b);
            if (b == 0xFF)
                out.push_back(0);
            b = 0;
            n = 0;
        }
    }
    if (n) {
        out.push_back(uint8_t(b << (8 - n)));
        if (out.back() == 0xFF)
            out.push_back(0);
    }
    return out;
}

SCIRect rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return SCIRect{x0, y0, x1, y1}; }

}  // namespace

// The luminance DC table of ISO/IEC 10918-1 Annex K (Table K.3): its canonical codes must decode
// to categories 0 to 11.
TEST(MG2HuffmanDecoder, AnnexKLuminanceDCCodes)
{
    const uint8_t counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t symbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const char* codes[12] = {"00",     "010",     "011",      "100",       "101",        "110",
                             "1110",   "11110",   "111110",   "1111110",   "11111110",   "111111110"};
    MG2HuffmanDecoder h;
    ASSERT_EQ(h.build(counts, symbols, 12), SC_STATUS_SUCCESS);
    // Every code alone, then all of them in a row (which crosses byte boundaries).
    std::string all;
    for (int s = 0; s < 12; ++s) {
        SCOPED_TRACE(s);
        std::vector<uint8_t> data = packBits(codes[s]);
        MG2BitReader r(data.data(), data.size(), 0);
        EXPECT_EQ(h.decodeSymbol(r), uint32_t(s));
        all += codes[s];
    }
    for (int s = 11; s >= 0; --s)
        all += codes[s];
    std::vector<uint8_t> data = packBits(all);
    MG2BitReader r(data.data(), data.size(), 0);
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(h.decodeSymbol(r), uint32_t(s));
    for (int s = 11; s >= 0; --s)
        EXPECT_EQ(h.decodeSymbol(r), uint32_t(s));
}

TEST(MG2HuffmanDecoder, RefusesTablesThatDoNotFit)
{
    struct Case {
        const char* name;
        uint8_t counts[16];
        size_t numSymbols;
    };
    const Case cases[] = {
        {"three codes of length 1", {3}, 3},
        {"over-full at length 2 after one of length 1", {1, 3}, 4},
        {"more codes than symbols", {0, 2}, 1},
        {"more than 256 codes", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 2}, 300},
        // 255 codes of length 16 in a row need 8 + 255 internal nodes.
        {"more than 256 internal nodes", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}, 255},
    };
    std::vector<uint8_t> symbols(300, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MG2HuffmanDecoder h;
        EXPECT_EQ(h.build(c.counts, symbols.data(), c.numSymbols), MG2_STATUS_DECODE);
        // A refused table decodes nothing.
        std::vector<uint8_t> data(4, 0x00);
        MG2BitReader r(data.data(), data.size(), 0);
        EXPECT_EQ(statusOf([&] { (void)h.decodeSymbol(r); }), MG2_STATUS_DECODE);
    }
}

// The luminance AC table of Annex K (162 codes up to 16 bits) fits the tree.
TEST(MG2HuffmanDecoder, BuildsLongTables)
{
    const uint8_t counts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
    std::vector<uint8_t> symbols(162);
    for (size_t i = 0; i < symbols.size(); ++i)
        symbols[i] = uint8_t(i);
    MG2HuffmanDecoder h;
    ASSERT_EQ(h.build(counts, symbols.data(), symbols.size()), SC_STATUS_SUCCESS);
    // The last code is 16 ones but one: 1111111111111110.
    std::vector<uint8_t> data = packBits("1111111111111110");
    MG2BitReader r(data.data(), data.size(), 0);
    EXPECT_EQ(h.decodeSymbol(r), 161u);
    // 16 ones lead to an unused branch.
    data = packBits("1111111111111111");
    MG2BitReader r2(data.data(), data.size(), 0);
    EXPECT_EQ(statusOf([&] { (void)h.decodeSymbol(r2); }), MG2_STATUS_DECODE);
}

TEST(MG2BitReader, SkipsStuffedBytesAndStopsAtTheEnd)
{
    const uint8_t data[] = {0xFF, 0x00, 0x81, 0xFF, 0x00};
    MG2BitReader r(data, sizeof data, 0);
    EXPECT_EQ(r.getBits(8), 0xFFu);
    EXPECT_EQ(r.getBits(4), 0x8u);
    EXPECT_EQ(r.getBits(12), 0x1FFu);
    EXPECT_EQ(statusOf([&] { (void)r.getBits(1); }), MG2_STATUS_DECODE);
}

namespace {

// A tile of `width` x `height` samples encoded by the test coder, followed by the two bytes the
// index reads after every tile.
struct CodedTile {
    MG2TestHuffmanCode code;
    MG2HuffmanDecoder huffman;
    std::vector<uint8_t> data;
};

CodedTile codeTile(const std::vector<int32_t>& samples)
{
    CodedTile t;
    uint64_t freq[256] = {};
    countMG2Symbols(symbolizeMG2Samples(samples), freq);
    t.code = makeMG2HuffmanCode(freq);
    EXPECT_EQ(t.huffman.build(t.code.counts, t.code.symbols.data(), t.code.symbols.size()), SC_STATUS_SUCCESS);
    t.data = encodeMG2Tile(samples, t.code);
    t.data.push_back(0xFF);
    t.data.push_back(0xA3);
    return t;
}

std::vector<int32_t> crop(const std::vector<int32_t>& samples, int32_t width, const SCIRect& r)
{
    std::vector<int32_t> out;
    for (int32_t y = r.y0; y <= r.y1; ++y)
        for (int32_t x = r.x0; x <= r.x1; ++x)
            out.push_back(samples[size_t(y) * width + x]);
    return out;
}

// Samples of every symbol class: long and short zero runs, small values, 8- and 16-bit values.
std::vector<int32_t> mixedSamples(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int32_t> s(size_t(width) * height, 0);
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t k = rng() % 16;
        if (k < 3)
            s[i] = int32_t(rng() % 151) - 73;
        else if (k == 3)
            s[i] = int32_t(rng() % 500) - 250;
        else if (k == 4)
            s[i] = int32_t(rng() % 60000) - 30000;
    }
    // A long zero run across rows.
    for (size_t i = s.size() / 3; i < s.size() / 3 + 300 && i < s.size(); ++i)
        s[i] = 0;
    return s;
}

}  // namespace

TEST(MG2TileDecode, DecodesWholeTilesAndWindows)
{
    const int32_t w = 37, h = 23;
    std::vector<int32_t> samples = mixedSamples(w, h, 5);
    CodedTile t = codeTile(samples);
    const SCIRect tile = rect(100, 200, 100 + w - 1, 200 + h - 1);
    const SCIRect windows[] = {tile, rect(100, 200, 100, 200), rect(110, 205, 120, 215), rect(136, 222, 136, 222),
                               rect(100, 210, 136, 222)};
    for (const SCIRect& e : windows) {
        SCOPED_TRACE(testing::Message() << e.x0 << "," << e.y0 << " " << e.x1 << "," << e.y1);
        std::vector<int32_t> out(size_t(e.getNumCols() * e.getNumRows()), 0);
        auto state = decodeMG2Tile(t.huffman, t.data.data(), t.data.size(), out.data(), tile, e, nullptr);
        EXPECT_EQ(out, crop(samples, w, rect(e.x0 - 100, e.y0 - 200, e.x1 - 100, e.y1 - 200)));
        // Only a window reaching the tile's last row and column finishes the tile.
        EXPECT_EQ(state == nullptr, e.x1 == tile.x1 && e.y1 == tile.y1);
    }
}

// Strips of rows resume from the saved state and give what one whole decode gives.
TEST(MG2TileDecode, ResumesAcrossStrips)
{
    const int32_t w = 29, h = 40;
    std::vector<int32_t> samples = mixedSamples(w, h, 9);
    CodedTile t = codeTile(samples);
    const SCIRect tile = rect(0, 0, w - 1, h - 1);
    for (int32_t stripHeight : {1, 3, 7, 16}) {
        SCOPED_TRACE(stripHeight);
        for (int32_t x0 : {0, 4}) {
            std::unique_ptr<MG2TileResumeState> state;
            for (int32_t y = 0; y < h; y += stripHeight) {
                SCIRect e = rect(x0, y, w - 1 - x0 / 2, std::min(h - 1, y + stripHeight - 1));
                std::vector<int32_t> out(size_t(e.getNumCols() * e.getNumRows()), 0);
                state = decodeMG2Tile(t.huffman, t.data.data(), t.data.size(), out.data(), tile, e, state.get());
                ASSERT_EQ(out, crop(samples, w, e)) << "rows from " << y;
            }
            EXPECT_EQ(state == nullptr, x0 == 0);
        }
    }
}

// Every kind of symbol, spelled out bit by bit under a hand-made code of two lengths (seven
// 3-bit codes 000-110, then 1110 and 1111): the meaning of each symbol does not come from the
// test coder.
TEST(MG2TileDecode, HandWrittenSymbolsOfEveryKind)
{
    const uint8_t counts[16] = {0, 0, 7, 2};
    const uint8_t symbols[9] = {3, 101, 102, 103, 104, 105, 107, 106, 255};
    MG2HuffmanDecoder huffman;
    ASSERT_EQ(huffman.build(counts, symbols, 9), SC_STATUS_SUCCESS);
    const std::string bits = std::string("001") + "00000101"  // +5
                             + "010" + "10000000"               // -128
                             + "000"                            // 3 zeros
                             + "011" + "0001001000110100"       // +4660
                             + "100" + "0000000100000010"       // -258
                             + "110"                            // 107: -73
                             + "101" + "00000100"               // 4 zeros
                             + "1111"                           // 255: +75
                             + "1110" + "0000000000000010"      // 2 zeros
                             + "1111";                          // +75
    std::vector<uint8_t> data = {0xFF, 0xA3};
    for (uint8_t b : packBits(bits))
        data.push_back(b);
    data.push_back(0xFF);  // the two bytes read after every tile
    data.push_back(0xA3);
    const std::vector<int32_t> expected = {5, -128, 0, 0, 0, 4660, -258, -73, 0, 0, 0, 0, 75, 0, 0, 75};
    const SCIRect tile = rect(10, 20, 13, 23);

    std::vector<int32_t> out(16, 0);
    EXPECT_EQ(decodeMG2Tile(huffman, data.data(), data.size(), out.data(), tile, tile, nullptr), nullptr);
    EXPECT_EQ(out, expected);

    // The middle 2 x 2 window, then the rows below it resumed from the state the first decode left.
    std::vector<int32_t> middle(4, 0);
    auto state = decodeMG2Tile(huffman, data.data(), data.size(), middle.data(), tile, rect(11, 21, 12, 22), nullptr);
    EXPECT_EQ(middle, (std::vector<int32_t>{4660, -258, 0, 0}));
    ASSERT_NE(state, nullptr);
    std::vector<int32_t> lastRow(4, 0);
    EXPECT_EQ(decodeMG2Tile(huffman, data.data(), data.size(), lastRow.data(), tile, rect(10, 23, 13, 23), state.get()),
              nullptr);
    EXPECT_EQ(lastRow, (std::vector<int32_t>{75, 0, 0, 75}));
}

TEST(MG2TileDecode, EmptyTilesAndStepZeroGiveZeros)
{
    MG2HuffmanDecoder h;  // no codes: any symbol read would fail
    const SCIRect tile = rect(0, 0, 7, 7);
    for (const std::vector<uint8_t>& data : {std::vector<uint8_t>{0xFF, 0xA3, 0xFF, 0xA3},
                                             std::vector<uint8_t>{0xFF, 0xA3, 0xFF, 0xFF},
                                             std::vector<uint8_t>{0xFF, 0xA3, 0xFF, 0xAA}}) {
        std::vector<int32_t> out(64, 0);
        EXPECT_EQ(decodeMG2Tile(h, data.data(), data.size(), out.data(), tile, rect(0, 0, 7, 3), nullptr), nullptr);
        EXPECT_EQ(out, std::vector<int32_t>(64, 0));
    }
}

TEST(MG2TileDecode, MalformedDataFails)
{
    const int32_t w = 16, h = 16;
    std::vector<int32_t> samples = mixedSamples(w, h, 3);
    CodedTile t = codeTile(samples);
    const SCIRect tile = rect(0, 0, w - 1, h - 1);
    std::vector<int32_t> out(size_t(w) * h, 0);
    auto decode = [&](const std::vector<uint8_t>& data, const MG2HuffmanDecoder& huffman) {
        return statusOf([&] {
            std::fill(out.begin(), out.end(), 0);
            (void)decodeMG2Tile(huffman, data.data(), data.size(), out.data(), tile, tile, nullptr);
        });
    };
    EXPECT_EQ(decode(t.data, t.huffman), SC_STATUS_SUCCESS);

    std::vector<uint8_t> noMarker = t.data;
    noMarker[1] = 0xA4;
    EXPECT_EQ(decode(noMarker, t.huffman), MG2_STATUS_TILE_MARKER);
    EXPECT_EQ(decode({0xFF}, t.huffman), MG2_STATUS_TILE_MARKER);

    // A tile cut short: the decoder needs bits beyond the bytes it was given.
    std::vector<uint8_t> truncated(t.data.begin(), t.data.begin() + long(t.data.size() / 2));
    EXPECT_EQ(decode(truncated, t.huffman), MG2_STATUS_DECODE);

    // Endless zero-length runs: a code whose only symbols are runs of 0 and nothing else.
    MG2TestHuffmanCode runs;
    uint64_t freq[256] = {};
    freq[0] = 1;
    runs = makeMG2HuffmanCode(freq);
    MG2HuffmanDecoder zeroRuns;
    ASSERT_EQ(zeroRuns.build(runs.counts, runs.symbols.data(), runs.symbols.size()), SC_STATUS_SUCCESS);
    std::vector<MG2TestSymbol> symbols(5000, MG2TestSymbol{0, 0, 0});
    EXPECT_EQ(decode(encodeMG2Symbols(symbols, runs), zeroRuns), MG2_STATUS_DECODE);

    // Runs past the tile's end stop the decode without writing outside the output.
    uint64_t freq2[256] = {};
    freq2[106] = 1;
    MG2TestHuffmanCode longRuns = makeMG2HuffmanCode(freq2);
    MG2HuffmanDecoder longRunsHuffman;
    ASSERT_EQ(longRunsHuffman.build(longRuns.counts, longRuns.symbols.data(), longRuns.symbols.size()), 0u);
    std::vector<uint8_t> data = encodeMG2Symbols({MG2TestSymbol{106, 65535, 16}}, longRuns);
    EXPECT_EQ(decode(data, longRunsHuffman), SC_STATUS_SUCCESS);
    EXPECT_EQ(out, std::vector<int32_t>(size_t(w) * h, 0));
    // A code with an unused branch: the decoder meets it.
    uint8_t counts[16] = {1};
    const uint8_t sym[1] = {150};
    MG2HuffmanDecoder partial;
    ASSERT_EQ(partial.build(counts, sym, 1), SC_STATUS_SUCCESS);
    EXPECT_EQ(decode({0xFF, 0xA3, 0x40, 0x00, 0xFF, 0xA3}, partial), MG2_STATUS_DECODE);
}

TEST(MG2TileCache, FindsUpdatesAndRemovesEntries)
{
    MG2TileCache cache;
    EXPECT_EQ(cache.find(0, 1, 2, 3), nullptr);
    auto st = std::make_unique<MG2TileResumeState>();
    st->position = 5;
    cache.update(nullptr, 0, 1, 2, 3, std::move(st));
    cache.update(nullptr, 1, 1, 2, 3, std::make_unique<MG2TileResumeState>());
    ASSERT_NE(cache.find(0, 1, 2, 3), nullptr);
    EXPECT_EQ(cache.find(0, 1, 2, 3)->state->position, 5);
    EXPECT_EQ(cache.find(0, 1, 3, 3), nullptr);
    cache.update(cache.find(0, 1, 2, 3), 0, 1, 2, 3, nullptr);
    EXPECT_EQ(cache.find(0, 1, 2, 3), nullptr);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(MG2Dequantizer, KnownValues)
{
    struct Case {
        int32_t q;
        float step;
        double expected;
    };
    const Case cases[] = {{1, 2.0f, 2.12}, {-1, 2.0f, -2.12}, {46, 2.0f, 92.12}, {-46, 2.0f, -92.12},
                          {45, 2.0f, 90.12}, {0, 2.0f, 0.0},  {7, 0.0f, 0.0},     {70000, 0.5f, 35000.03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q << " x " << c.step);
        int32_t in[1] = {c.q};
        float out[1];
        MG2Dequantizer(rect(0, 0, 0, 0), nullptr).dequantize(out, in, c.step);
        EXPECT_NEAR(out[0], c.expected, 1e-4 * std::max(1.0, std::fabs(c.expected)));
    }
    // Table and formula agree at the edge of the table, and in place works.
    int32_t buf[2] = {45, 46};
    MG2Dequantizer(rect(0, 0, 1, 0), nullptr).dequantize(reinterpret_cast<float*>(buf), buf, 3.0f);
    float result[2];
    std::memcpy(result, buf, sizeof result);
    const double bias = double(0.44f);
    EXPECT_EQ(result[0], float(1.5 + 3.0 * (45 - bias)));
    EXPECT_EQ(result[1], float(1.5 + 3.0 * (46 - bias)));
}

TEST(MG2Dequantizer, DitherTableAndOffsets)
{
    double sum = 0;
    for (float v : mg2DitherTable) {
        ASSERT_GE(v, -0.25f);
        ASSERT_LE(v, 0.25f);
        sum += v;
    }
    EXPECT_NEAR(sum / double(mg2DitherTable.size()), 0.0, 0.01);

    // Columns wrap at 128: a rectangle starting at column 126 with column offset 3 reads table
    // columns 1, 2, 3, ... of row (y0 + row offset) mod 128; a step of 0 gets no dither.
    const uint8_t offsets[2] = {3, 200};
    const SCIRect r = rect(126, 10, 130, 11);
    std::vector<int32_t> q = {0, 1, -1, 5, 0, 2, 0, 0, 0, 0};
    std::vector<float> out(q.size());
    const float step = 1.5f;
    MG2Dequantizer(r, offsets).dequantize(out.data(), q.data(), step);
    std::vector<float> plain(q.size());
    MG2Dequantizer(r, nullptr).dequantize(plain.data(), q.data(), step);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            size_t i = size_t(y) * 5 + x;
            size_t row = size_t((10 + y + 200) % 128), col = size_t((126 + x + 3) % 128);
            EXPECT_EQ(out[i], float(double(plain[i]) - double(step) * mg2DitherTable[row * 128 + col])) << i;
        }
    MG2Dequantizer(r, offsets).dequantize(out.data(), q.data(), 0.0f);
    EXPECT_EQ(out, std::vector<float>(q.size(), 0.0f));
}
