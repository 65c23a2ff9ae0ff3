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
