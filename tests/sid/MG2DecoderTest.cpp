// The MG2 decoder on files made by the test-side encoder: exact round trips of 8-bit pixels at
// fine steps, known answers (constants, a checkerboard), bitwise invariance over strip heights,
// windows and memory usage, and malformed files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/SCIImageStage.h"
#include "core/SCIPixel.h"
#include "core/SCISceneBuffer.h"
#include "io/SCIODynamicMemStream.h"
#include "sid/mg2/MG2Decoder.h"
#include "sid/mg2/MG2FileDBInfo.h"
#include "sid/mg2/MG2Status.h"
#include "support/ByteWriter.h"
#include "support/MG2ImageEncoder.h"
#include "support/MG2TileEncoder.h"
#include "support/MG2Writer.h"

namespace {

using Planes = std::vector<std::vector<uint8_t>>;

SCIColorSpace spaceOf(uint32_t bands)
{
    return bands == 1 ? SCI_COLORSPACE_GRAYSCALE : bands == 3 ? SCI_COLORSPACE_RGB : SCI_COLORSPACE_CMYK;
}

struct DecodeResult {
    SCStatus status = SC_STATUS_SUCCESS;
    uint32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> bytes;  // per band, row-major, raw sample bytes
    size_t cacheAfter = 0;
};

struct DecodeRequest {
    SCIRect rect;
    int32_t level = 0;
    uint32_t stripHeight = 64;
    SCIDataType type = SCI_DATATYPE_UINT8;
    bool dither = true;
    bool cacheBlockSets = false;
};

// Decodes rect at the level strip by strip into one buffer of the clipped size.
DecodeResult decode(const std::vector<uint8_t>& file, const DecodeRequest& req)
{
    DecodeResult out;
    auto stream = makeMemStream(file);
    MG2FileDBInfo index(*stream, req.dither, false, req.cacheBlockSets);
    out.status = index.readIndex();
    if (out.status != SC_STATUS_SUCCESS)
        return out;
    MG2Decoder decoder(index, nullptr);
    EXPECT_EQ(decoder.initialize(), SC_STATUS_SUCCESS);
    out.status = decoder.begin(req.rect, req.level, req.stripHeight);
    if (out.status != SC_STATUS_SUCCESS)
        return out;
    const SCIRect& clip = decoder.getClippedRect();
    out.width = isRectEmpty(clip) ? 0 : uint32_t(clip.getNumCols());
    out.height = isRectEmpty(clip) ? 0 : uint32_t(clip.getNumRows());
    const uint32_t bands = index.getNumBands();
    SCIPixel pixel(spaceOf(bands), uint16_t(bands), req.type, nullptr);
    SCISceneBuffer whole(pixel, std::max(out.width, 1u), std::max(out.height, 1u), nullptr);
    for (uint32_t k = 0; k < decoder.getNumStrips(); ++k) {
        const uint32_t y0 = k * req.stripHeight;
        SCISceneBuffer strip(whole, 0, y0, out.width, std::min(req.stripHeight, out.height - y0));
        out.status = decoder.decodeStrip(strip);
        if (out.status != SC_STATUS_SUCCESS)
            return out;
    }
    out.cacheAfter = decoder.getTileCacheSize();
    EXPECT_EQ(decoder.end(), SC_STATUS_SUCCESS);
    for (uint16_t b = 0; b < bands; ++b) {
        const uint8_t* p = static_cast<const uint8_t*>(whole.getBandData(b));
        out.bytes.emplace_back(p, p + size_t(out.width) * out.height * whole.getBytesPerSample(b));
    }
    return out;
}

DecodeRequest wholeImage(uint32_t w, uint32_t h, int32_t level = 0)
{
    DecodeRequest r;
    const int32_t wl = level < 0 ? int32_t(w) << -level : int32_t(((w - 1) >> level) + 1);
    const int32_t hl = level < 0 ? int32_t(h) << -level : int32_t(((h - 1) >> level) + 1);
    r.rect = SCIRect{0, 0, wl - 1, hl - 1};
    r.level = level;
    return r;
}

// A smooth picture with some edges and noise, different in every band.
Planes picture(uint32_t bands, uint32_t w, uint32_t h, uint32_t seed)
{
    std::mt19937 rng(seed);
    Planes p(bands, std::vector<uint8_t>(size_t(w) * h));
    for (uint32_t b = 0; b < bands; ++b)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                double v = 128 + 90 * std::sin(0.07 * x * (b + 1) + 0.05 * y) + ((x / 9 + y / 7) % 2 ? 20 : -20) +
                           double(rng() % 9) - 4;
                p[b][size_t(y) * w + x] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
    return p;
}

std::vector<uint8_t> encode(const Planes& planes, uint32_t w, uint32_t h, const MG2EncodeOptions& o)
{
    return encodeMG2Image(planes, w, h, o).build().vector();
}

}  // namespace

// Fine steps decode exactly to the 8-bit source, for every colour layout, block grid and tiling.
TEST(MG2Decoder, RoundTripsPixelsExactly)
{
    struct Case {
        const char* name;
        uint32_t bands, w, h;
        MG2EncodeOptions options;
    };
    auto opts = [](uint32_t levels, uint32_t block, uint32_t tile, bool dither) {
        MG2EncodeOptions o;
        o.levels = levels;
        o.blockSize = block;
        o.tileWidth = o.tileHeight = tile;
        o.dither = dither;
        return o;
    };
    const Case cases[] = {
        {"grey, one block", 1, 53, 41, opts(3, 0, 0, true)},
        {"grey, no dither", 1, 53, 41, opts(3, 0, 0, false)},
        {"rgb, block grid", 3, 70, 45, opts(3, 8, 0, true)},
        {"rgb, several tiles per band", 3, 64, 64, opts(2, 0, 5, true)},
        {"cmyk, blocks and tiles", 4, 40, 37, opts(3, 7, 3, true)},
        {"grey, one level", 1, 20, 9, opts(1, 0, 0, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planes src = picture(c.bands, c.w, c.h, 7);
        std::vector<uint8_t> file = encode(src, c.w, c.h, c.options);
        DecodeRequest req = wholeImage(c.w, c.h);
        req.dither = c.options.dither;
        DecodeResult r = decode(file, req);
        ASSERT_EQ(r.status, SC_STATUS_SUCCESS);
        for (uint32_t b = 0; b < c.bands; ++b)
            EXPECT_EQ(r.bytes[b], src[b]) << "band " << b;
        EXPECT_EQ(r.cacheAfter, 0u) << "every tile finished";
    }
}

namespace {

// A file whose only data is a constant in the coarsest low-pass subband (and optionally in the
// finest [x high, y high] subband), written without the test encoder's transform.
// A band of one tile holding the given quantised samples, under a code made for them.
MG2WriterBand codedBand(const std::vector<int32_t>& samples, float step)
{
    uint64_t freq[256] = {};
    countMG2Symbols(symbolizeMG2Samples(samples), freq);
    MG2TestHuffmanCode code = makeMG2HuffmanCode(freq);
    MG2WriterBand band;
    std::copy(std::begin(code.counts), std::end(code.counts), band.codeCounts.begin());
    band.symbols = code.symbols;
    band.step = step;
    band.tiles = {encodeMG2Tile(samples, code)};
    return band;
}

std::vector<uint8_t> constantFile(uint32_t w, uint32_t h, uint32_t levels, int32_t lowValue, int32_t hhValue = 0)
{
    MG2Writer writer(w, h, levels, 1);
    auto bandOf = [&](uint32_t index, int32_t value) {
        uint32_t sw = 0, sh = 0;
        MG2Writer::subbandSize(w, h, levels, index, sw, sh);
        // A step of 1 at level 0: the band step is the subband's weight.
        return codedBand(std::vector<int32_t>(size_t(sw) * sh, value),
                         index == 0 ? float(std::pow(1.1496044, 2.0 * levels)) : 1.0f / (1.1496044f * 1.1496044f));
    };
    writer.subbands[0].blocks[0].bands[0] = bandOf(0, lowValue);
    if (hhValue)
        writer.subbands[3 * levels].blocks[0].bands[0] = bandOf(3 * levels, hhValue);
    return writer.build().vector();
}

constexpr double kDCGain = 1.5133281569763917;  // per level of the unscaled 9/7 low-pass, in 2D

}  // namespace

// A constant stored in the coarsest band decodes to the constant at every level and at
// magnification 2; the 2D low-pass gain of the unscaled filter is what the levels' steps undo.
TEST(MG2Decoder, ConstantImagesAtEveryLevel)
{
    const uint32_t w = 37, h = 29, L = 3;
    const int32_t q = int32_t(std::lround(100.0 * std::pow(kDCGain, L) - 0.06));
    std::vector<uint8_t> file = constantFile(w, h, L, q);
    for (int32_t level : {0, 1, 2, 3, -1}) {
        SCOPED_TRACE(level);
        DecodeRequest req = wholeImage(w, h, level);
        req.dither = false;
        req.stripHeight = 5;
        DecodeResult r = decode(file, req);
        ASSERT_EQ(r.status, SC_STATUS_SUCCESS);
        EXPECT_EQ(r.bytes[0], std::vector<uint8_t>(size_t(r.width) * r.height, 100));
    }
}

// A checkerboard is its mean in the low-pass band and a constant in the finest diagonal band: at
// level 1 it decodes to the mean, at level 0 to two alternating values around it.
TEST(MG2Decoder, CheckerboardDecodesToItsMeanAtLevelOne)
{
    const uint32_t w = 16, h = 12;
    const int32_t q = int32_t(std::lround(120.0 * kDCGain - 0.06));
    std::vector<uint8_t> file = constantFile(w, h, 1, q, 40);
    DecodeRequest req = wholeImage(w, h, 1);
    req.dither = false;
    DecodeResult coarse = decode(file, req);
    ASSERT_EQ(coarse.status, SC_STATUS_SUCCESS);
    EXPECT_EQ(coarse.bytes[0], std::vector<uint8_t>(size_t(coarse.width) * coarse.height, 120));

    req = wholeImage(w, h, 0);
    req.dither = false;
    req.type = SCI_DATATYPE_FLOAT32;
    DecodeResult fine = decode(file, req);
    ASSERT_EQ(fine.status, SC_STATUS_SUCCESS);
    std::vector<float> v(size_t(w) * h);
    std::memcpy(v.data(), fine.bytes[0].data(), v.size() * sizeof(float));
    const float even = v[0], odd = v[1];
    EXPECT_GT(std::fabs(even - odd), 10.0f);
    // The float output carries the rounding's 0.5.
    EXPECT_NEAR((even + odd) / 2, (q + 0.06) / kDCGain + 0.5, 0.01);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_NEAR(v[size_t(y) * w + x], (x + y) % 2 ? odd : even, 1e-3) << x << "," << y;
}

// Strip heights, windows and cached block sets change nothing, bit for bit, at reduced and
// magnified levels too.
TEST(MG2Decoder, BitwiseInvariance)
{
    const uint32_t w = 83, h = 71;
    MG2EncodeOptions o;
    o.levels = 3;
    o.step = 1.5f;
    o.blockSize = 16;
    o.tileWidth = 7;
    o.tileHeight = 5;
    std::vector<uint8_t> file = encode(picture(3, w, h, 11), w, h, o);
    for (int32_t level : {0, 1, -1}) {
        SCOPED_TRACE(level);
        DecodeRequest req = wholeImage(w, h, level);
        req.type = SCI_DATATYPE_FLOAT32;
        req.stripHeight = uint32_t(req.rect.y1 + 1);
        DecodeResult whole = decode(file, req);
        ASSERT_EQ(whole.status, SC_STATUS_SUCCESS);
        for (uint32_t stripHeight : {1u, 7u, 64u}) {
            for (bool cache : {false, true}) {
                SCOPED_TRACE(testing::Message() << "strips of " << stripHeight << (cache ? ", cached" : ""));
                req.stripHeight = stripHeight;
                req.cacheBlockSets = cache;
                DecodeResult r = decode(file, req);
                ASSERT_EQ(r.status, SC_STATUS_SUCCESS);
                EXPECT_EQ(r.bytes, whole.bytes);
            }
        }
        // A window equals the crop of the whole decode.
        const SCIRect win{5, 9, std::min(60, req.rect.x1), std::min(40, req.rect.y1)};
        DecodeRequest part = req;
        part.rect = win;
        part.stripHeight = 7;
        DecodeResult r = decode(file, part);
        ASSERT_EQ(r.status, SC_STATUS_SUCCESS);
        const size_t wholeW = size_t(req.rect.x1 + 1);
        for (uint32_t b = 0; b < 3; ++b)
            for (int32_t y = win.y0; y <= win.y1; ++y)
                ASSERT_EQ(std::memcmp(&r.bytes[b][size_t(y - win.y0) * r.width * 4],
                                      &whole.bytes[b][(size_t(y) * wholeW + size_t(win.x0)) * 4], r.width * 4),
                          0)
                    << "band " << b << " row " << y;
    }
}

TEST(MG2Decoder, StripsAndClipping)
{
    const uint32_t w = 30, h = 100;
    std::vector<uint8_t> file = constantFile(w, h, 2, 300);
    auto stream = makeMemStream(file);
    MG2FileDBInfo index(*stream, false, false, false);
    ASSERT_EQ(index.readIndex(), SC_STATUS_SUCCESS);
    MG2Decoder decoder(index, nullptr);
    // 100 rows in strips of 64: two strips, the second of 36 rows.
    ASSERT_EQ(decoder.begin(SCIRect{0, 0, 29, 99}, 0, 64), SC_STATUS_SUCCESS);
    EXPECT_EQ(decoder.getNumStrips(), 2u);
    // Partly outside: clipped; wholly outside: no strips, and a strip call writes nothing.
    ASSERT_EQ(decoder.begin(SCIRect{20, 90, 40, 120}, 0, 64), SC_STATUS_SUCCESS);
    EXPECT_EQ(decoder.getClippedRect().x1, 29);
    EXPECT_EQ(decoder.getClippedRect().y1, 99);
    EXPECT_EQ(decoder.getNumStrips(), 1u);
    for (uint32_t stripHeight : {1u, 2u, 64u}) {
        ASSERT_EQ(decoder.begin(SCIRect{0, 100, 29, 120}, 0, stripHeight), SC_STATUS_SUCCESS);
        EXPECT_EQ(decoder.getNumStrips(), 0u) << "strips of " << stripHeight;
    }
    SCIPixel pixel(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);
    SCISceneBuffer buffer(pixel, 4, 4, nullptr);
    static_cast<uint8_t*>(buffer.getBandData(0))[0] = 7;
    EXPECT_EQ(decoder.decodeStrip(buffer), SC_STATUS_SUCCESS);
    EXPECT_EQ(static_cast<uint8_t*>(buffer.getBandData(0))[0], 7);
    EXPECT_EQ(decoder.begin(SCIRect{0, 0, 3, 3}, 0, 0), SCI_STATUS_INVALID_ARGUMENT);
}

namespace {

class StopAfter : public SCIInterruptDelegate {
public:
    explicit StopAfter(int calls) : m_left(calls) {}
    SCStatus checkInterrupt() override
    {
        ++calls;
        return --m_left < 0 ? 1 : 0;
    }
    int calls = 0;

private:
    int m_left;
};

}  // namespace

TEST(MG2Decoder, MalformedFilesAndInterrupts)
{
    const uint32_t w = 40, h = 33;
    MG2EncodeOptions o;
    o.step = 1.0f;
    o.tileWidth = o.tileHeight = 6;
    Planes src = picture(1, w, h, 2);
    MG2Writer writer = encodeMG2Image(src, w, h, o);
    const std::vector<uint8_t> good = writer.build().vector();
    DecodeRequest req = wholeImage(w, h);
    ASSERT_EQ(decode(good, req).status, SC_STATUS_SUCCESS);

    // An over-full code table: three codes of length 1.
    MG2Writer overFull = writer;
    MG2WriterBand& band = *overFull.subbands[0].blocks[0].bands[0];
    band.codeCounts.fill(0);
    band.codeCounts[0] = 3;
    band.symbols = {180, 181, 182};
    EXPECT_EQ(decode(overFull.build().vector(), req).status, MG2_STATUS_DECODE);

    // The file cut inside its last tile: the decoder needs bits past the bytes there are.
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    EXPECT_EQ(decode(cut, req).status, MG2_STATUS_DECODE);

    // A tile without its FF A3.
    MG2Writer noMarker = writer;
    noMarker.subbands[1].blocks[0].bands[0]->tiles[0][1] = 0xA4;
    EXPECT_EQ(decode(noMarker.build().vector(), req).status, MG2_STATUS_TILE_MARKER);

    // Interrupts around tiles (decoding) and between columns (synthesis, the last polls).
    int allPolls = 0;
    {
        auto stream = makeMemStream(good);
        MG2FileDBInfo index(*stream, true, false, false);
        ASSERT_EQ(index.readIndex(), SC_STATUS_SUCCESS);
        StopAfter never(1 << 30);
        MG2Decoder decoder(index, &never);
        ASSERT_EQ(decoder.begin(req.rect, 0, 64), SC_STATUS_SUCCESS);
        SCIPixel pixel(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);
        SCISceneBuffer buffer(pixel, w, h, nullptr);
        ASSERT_EQ(decoder.decodeStrip(buffer), SC_STATUS_SUCCESS);
        allPolls = never.calls;
    }
    for (int calls : {0, 3, allPolls - 1}) {
        SCOPED_TRACE(calls);
        auto stream = makeMemStream(good);
        MG2FileDBInfo index(*stream, true, false, false);
        ASSERT_EQ(index.readIndex(), SC_STATUS_SUCCESS);
        StopAfter stop(calls);
        MG2Decoder decoder(index, &stop);
        ASSERT_EQ(decoder.begin(req.rect, 0, 64), SC_STATUS_SUCCESS);
        SCIPixel pixel(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);
        SCISceneBuffer buffer(pixel, w, h, nullptr);
        EXPECT_EQ(decoder.decodeStrip(buffer), MG2_STATUS_INTERRUPT);
        // The next begin starts afresh.
        EXPECT_EQ(decoder.begin(req.rect, 0, 64), SC_STATUS_SUCCESS);
        EXPECT_EQ(decoder.getTileCacheSize(), 0u);
    }
}

// A decode that stops inside tiles keeps their states until the decode ends.
TEST(MG2Decoder, TileStatesLiveUntilTheEnd)
{
    const uint32_t w = 32, h = 64;
    MG2EncodeOptions o;
    o.step = 1.0f;
    o.levels = 1;
    std::vector<uint8_t> file = encode(picture(1, w, h, 4), w, h, o);
    auto stream = makeMemStream(file);
    MG2FileDBInfo index(*stream, true, false, false);
    ASSERT_EQ(index.readIndex(), SC_STATUS_SUCCESS);
    MG2Decoder decoder(index, nullptr);
    ASSERT_EQ(decoder.begin(SCIRect{0, 0, 31, 63}, 0, 8), SC_STATUS_SUCCESS);
    SCIPixel pixel(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);
    SCISceneBuffer buffer(pixel, w, 8, nullptr);
    ASSERT_EQ(decoder.decodeStrip(buffer), SC_STATUS_SUCCESS);
    EXPECT_GT(decoder.getTileCacheSize(), 0u);
    EXPECT_EQ(decoder.end(), SC_STATUS_SUCCESS);
    EXPECT_EQ(decoder.getTileCacheSize(), 0u);
}

namespace {

// Asks to stop at exactly one poll, the stopAt-th (counted from 0).
class StopOnce : public SCIInterruptDelegate {
public:
    explicit StopOnce(int stopAt) : m_stopAt(stopAt) {}
    SCStatus checkInterrupt() override { return m_calls++ == m_stopAt ? 1 : 0; }
    int calls() const { return m_calls; }

private:
    int m_stopAt;
    int m_calls = 0;
};

}  // namespace

// A strip that failed part way (here interrupted once, while decoding tiles or synthesising) and
// is asked for again decodes to the pixels of an uninterrupted read: the tile states the failed
// attempt left behind are not resumed from.
TEST(MG2Decoder, StripAskedForAgainAfterAFailureDecodesAsBefore)
{
    const uint32_t w = 37, h = 45, stripHeight = 8;
    MG2EncodeOptions o;
    o.levels = 2;
    o.step = 1.0f;
    o.tileWidth = 9;
    o.tileHeight = 7;
    std::vector<uint8_t> file = encode(picture(1, w, h, 6), w, h, o);
    auto run = [&](StopOnce* interrupt, int& failures) {
        auto stream = makeMemStream(file);
        MG2FileDBInfo index(*stream, true, false, false);
        EXPECT_EQ(index.readIndex(), SC_STATUS_SUCCESS);
        MG2Decoder decoder(index, interrupt);
        EXPECT_EQ(decoder.begin(SCIRect{0, 0, int32_t(w) - 1, int32_t(h) - 1}, 0, stripHeight), SC_STATUS_SUCCESS);
        SCIPixel pixel(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);
        SCISceneBuffer whole(pixel, w, h, nullptr);
        for (uint32_t k = 0; k < decoder.getNumStrips(); ++k) {
            const uint32_t y0 = k * stripHeight;
            SCISceneBuffer strip(whole, 0, y0, w, std::min(stripHeight, h - y0));
            SCStatus status = decoder.decodeStrip(strip);
            if (status == MG2_STATUS_INTERRUPT) {
                ++failures;
                status = decoder.decodeStrip(strip);
            }
            EXPECT_EQ(status, SC_STATUS_SUCCESS) << "strip " << k;
        }
        EXPECT_EQ(decoder.end(), SC_STATUS_SUCCESS);
        const uint8_t* p = static_cast<const uint8_t*>(whole.getBandData(0));
        return std::vector<uint8_t>(p, p + size_t(w) * h);
    };
    StopOnce never(-1);
    int failures = 0;
    const std::vector<uint8_t> clean = run(&never, failures);
    const int polls = never.calls();
    for (int stopAt : {polls / 5, polls / 3, polls / 2, polls * 2 / 3, polls - 2}) {
        SCOPED_TRACE(stopAt);
        StopOnce once(stopAt);
        failures = 0;
        EXPECT_EQ(run(&once, failures), clean);
        EXPECT_EQ(failures, 1);
    }
}

// At the coarsest level the tree is one leaf: each output sample is the dequantised coefficient
// plus 0.5, with the step worked out by hand from the band step, the level's factor
// 1 / 1.5133281569763917 and the leaf's weight 1.3215904.
TEST(MG2Decoder, CoarsestLevelGivesTheDequantisedCoefficients)
{
    const uint32_t w = 6, h = 4;  // subband 0 at level 1: 3 x 2
    const std::vector<int32_t> q = {1, 2, 46, 0, 3, 300};
    MG2Writer writer(w, h, 1, 1);
    writer.subbands[0].blocks[0].bands[0] = codedBand(q, 2.5f);

    DecodeRequest req = wholeImage(w, h, 1);
    req.dither = false;
    req.type = SCI_DATATYPE_FLOAT32;
    DecodeResult r = decode(writer.build().vector(), req);
    ASSERT_EQ(r.status, SC_STATUS_SUCCESS);
    ASSERT_EQ(r.width * r.height, q.size());
    const float p = float(1.5133281569763917);
    const float s = float(1.0 / double(p));
    const float step = float(double(s) / double(1.3215904f) * 2.5);
    const float half = step * 0.5f;
    for (size_t i = 0; i < q.size(); ++i) {
        const float v = q[i] == 0 ? 0.0f : float(double(half) + double(step) * (double(q[i]) - double(0.44f)));
        float out;
        std::memcpy(&out, &r.bytes[0][i * 4], 4);
        EXPECT_EQ(out, v + 0.5f) << "sample " << i;
    }
}
