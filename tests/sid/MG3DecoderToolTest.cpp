// Pixel round trips through whole MG3 files: the test file writer (own forward wavelet, colour
// transform, bit-plane coder with its own MQ encoder, plane and packet writers) to bytes, read
// back through the packet database, the file-backed plane store and MG3DecoderTool, over plane
// layouts, header forms, orders, raw and truncated planes, colour transforms, strip heights,
// windows and every magnification from the coarsest level to enlargements.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "core/SCLevelMath.h"
#include "io/SCIODynamicMemStream.h"
#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamReader.h"
#include "sid/mg3/MG3DecoderTool.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3FilePlaneStoreClient.h"
#include "sid/mg3/MG3HeaderPacket.h"
#include "sid/mg3/MG3PacketDB.h"
#include "sid/mg3/MG3PacketType.h"
#include "sid/mg3/MG3PlanesetPacket.h"
#include "sid/mg3/MG3Status.h"
#include "support/ByteWriter.h"
#include "support/MG3DecodeChain.h"
#include "support/MG3FileWriter.h"
#include "support/MG3Wavelet53.h"

namespace {

using DecodeChain = MG3DecodeChain;

std::vector<std::vector<int64_t>> randomImage(std::mt19937& rng, uint32_t w, uint32_t h, int bands, int64_t maxValue,
                                              int64_t minValue = 0)
{
    // Smooth gradients plus noise, so that the wavelet has both structure and detail.
    std::vector<std::vector<int64_t>> px(size_t(bands), std::vector<int64_t>(size_t(w) * h));
    for (int b = 0; b < bands; ++b)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const int64_t base = minValue + (int64_t(x) * 7 + int64_t(y) * 5 + b * 40) % (maxValue - minValue + 1);
                px[size_t(b)][size_t(y) * w + x] =
                    std::clamp<int64_t>(base + int64_t(rng() % 41) - 20, minValue, maxValue);
            }
    return px;
}

// The expected samples of a scene at decode level d: the reference synthesis of the image's
// (untransformed) subbands at that level, clamped to the sample range.
std::vector<int64_t> expected(const std::vector<std::vector<int64_t>>& px, uint32_t w, uint32_t h, int levels, int d,
                              int x0, int y0, uint32_t cols, uint32_t rows, int64_t maxValue)
{
    std::vector<std::vector<int64_t>> ref;
    int32_t rw = 0, rh = 0;
    for (const auto& band : px)
        ref.push_back(inverseMG353(forwardMG353(band, int32_t(w), int32_t(h), levels), int32_t(w), int32_t(h), levels,
                                   d, rw, rh));
    std::vector<int64_t> out;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < cols; ++x)
            for (const auto& band : ref)
                out.push_back(std::clamp<int64_t>(band[size_t(y0 + int(y)) * size_t(rw) + size_t(x0 + int(x))], 0, maxValue));
    return out;
}

struct FileCase {
    const char* name;
    uint32_t width, height;
    int bands;
    MG3FileWriterOptions options;
};

std::vector<FileCase> fileCases()
{
    std::vector<FileCase> cases;
    auto add = [&](const char* name, uint32_t w, uint32_t h, int bands, auto tweak) {
        FileCase c{name, w, h, bands, {}};
        tweak(c.options);
        cases.push_back(c);
    };
    add("grey interleaved", 45, 37, 1, [](MG3FileWriterOptions& o) { o.levels = 2; o.subblockSize = 8; });
    add("rgb transform 4 data-first wide", 64, 40, 3, [](MG3FileWriterOptions& o) {
        o.levels = 3; o.subblockSize = 16; o.colorTransform = 4;
        o.planes.layout = MG3PlanesetLayout::kDataFirst; o.planes.wide = true;
    });
    add("rgb transform 10 raster-block pipe order", 33, 50, 3, [](MG3FileWriterOptions& o) {
        o.levels = 2; o.subblockSize = 8; o.colorTransform = 10;
        o.planes.layout = MG3PlanesetLayout::kRasterBlock; o.planes.ordering = 1; o.planes.blocks = 3;
    });
    add("rgb transform 7 raw planes short values", 40, 40, 3, [](MG3FileWriterOptions& o) {
        o.levels = 1; o.subblockSize = 10; o.colorTransform = 7; o.rawPlanes = {20, 22, 24, 26, 28, 29, 30, 31};
        o.planes.shortValues = true; o.planes.layout = MG3PlanesetLayout::kDataFirst; o.planes.ordering = 1;
    });
    add("16-bit grey transform-free", 30, 21, 1, [](MG3FileWriterOptions& o) {
        o.levels = 2; o.subblockSize = 8; o.precision = 16;
    });
    add("rgb 13 five levels", 70, 66, 3, [](MG3FileWriterOptions& o) { o.levels = 4; o.subblockSize = 6; o.colorTransform = 13; });
    // Files whose pixels only the writer's reference gives: truncated planes (the half-step
    // reconstruction), raw planes before arithmetic ones, data in the residual subbands, signed
    // samples, a header range narrower than the type, four bands, another image id among
    // metadata packets, a gap in the planes, plane 0 records and leading all-zero planes.
    add("lossy grey, raw then arithmetic planes", 45, 37, 1, [](MG3FileWriterOptions& o) {
        o.levels = 2; o.subblockSize = 8; o.lastPlane = 28; o.rawPlanes = {24, 25};
    });
    add("lossy rgb 4 with residuals, data-first wide, pipe order", 40, 35, 3, [](MG3FileWriterOptions& o) {
        o.levels = 3; o.subblockSize = 6; o.colorTransform = 4; o.lastPlane = 27; o.residuals = true;
        o.planes.layout = MG3PlanesetLayout::kDataFirst; o.planes.wide = true; o.planes.ordering = 1;
        o.planes.shortValues = true;
    });
    add("signed 16-bit grey with residuals, narrow range, raster blocks", 33, 30, 1, [](MG3FileWriterOptions& o) {
        o.levels = 2; o.subblockSize = 8; o.precision = 15; o.residuals = true; o.minValue = -9000;
        o.maxValue = 20000; o.planes.layout = MG3PlanesetLayout::kRasterBlock; o.planes.blocks = 3;
    });
    add("signed 8-bit rgb 10, image 7 after metadata packets", 26, 29, 3, [](MG3FileWriterOptions& o) {
        o.levels = 2; o.subblockSize = 4; o.precision = 7; o.colorTransform = 10; o.imageId = 7;
        o.classicalMetadata = {0, 0, 0, 0}; o.imageRecord = {0};
    });
    add("lossy 16-bit four bands, raw low planes", 31, 27, 4, [](MG3FileWriterOptions& o) {
        o.levels = 2; o.subblockSize = 10; o.precision = 16; o.lastPlane = 24; o.rawPlanes = {22, 23, 24};
        o.planes.maxSkip = 7;
    });
    add("a gap ends each band, plane 0 records ignored, leading zero planes", 30, 25, 3, [](MG3FileWriterOptions& o) {
        o.levels = 2; o.subblockSize = 8; o.colorTransform = 7; o.gapPlane = 27; o.planeZeroRecords = true;
        o.fromPlaneOne = true; o.rawPlanes = {28};
    });
    return cases;
}

// Every file decodes to the writer's reference at every level, in windows and strips; lossless
// files of the plain kind are also checked against a reference synthesis of their pixels made
// here, and at full resolution against the pixels themselves.
TEST(MG3DecoderTool, RoundTripsAtEveryMagnification)
{
    std::mt19937 rng(25);
    for (const FileCase& c : fileCases()) {
        SCOPED_TRACE(c.name);
        const bool isSigned = c.options.precision == 7 || c.options.precision == 15;
        // 7 and 15 significant bits are signed 8- and 16-bit samples.
        const int64_t maxValue = (int64_t(1) << c.options.precision) - 1;
        const int64_t minValue = isSigned ? -(int64_t(1) << c.options.precision) : 0;
        const auto px = randomImage(rng, c.width, c.height, c.bands, maxValue, minValue);
        const MG3WrittenFile file = writeMG3File(px, c.width, c.height, c.options);
        const bool plain = file.lossless && !c.options.residuals && !isSigned && c.options.maxValue < c.options.minValue;
        for (uint32_t strip : {1u, 16u, 64u}) {
            SCOPED_TRACE(strip);
            DecodeChain chain;
            ASSERT_EQ(chain.open(file.bytes, MG3_MEMORY_MODEL_FULL, strip, c.options.imageId), SC_STATUS_SUCCESS);
            EXPECT_EQ(chain.tool->getWidth(), c.width);
            EXPECT_EQ(chain.tool->getHeight(), c.height);
            for (int m = -2; m <= int(c.options.levels); ++m) {
                SCOPED_TRACE(testing::Message() << "level " << m);
                const int32_t w = ceilShiftRight(int32_t(c.width), m), h = ceilShiftRight(int32_t(c.height), m);
                const bool refused = m < int(c.options.levels) && (w <= 2 || h <= 2);
                // The whole image, and a window inside it.
                const int x0 = w / 3, y0 = h / 4;
                for (bool window : {false, true}) {
                    const SCIScene scene = window ? SCIScene(x0, y0, w - x0 - w / 5, h - y0 - 1, std::ldexp(1.0, -m))
                                                  : SCIScene(0, 0, w, h, std::ldexp(1.0, -m));
                    std::vector<int64_t> got;
                    uint32_t cols = 0, rows = 0;
                    const SCStatus st = chain.read(scene, got, cols, rows);
                    if (refused) {
                        EXPECT_EQ(st, MG3_STATUS_BAD_ARGUMENT);
                        continue;
                    }
                    ASSERT_EQ(st, SC_STATUS_SUCCESS);
                    const int ox = window ? x0 : 0, oy = window ? y0 : 0;
                    uint32_t rw = 0, rh = 0;
                    const auto reference = file.expectedAt(m, rw, rh);
                    ASSERT_EQ(got.size(), size_t(cols) * rows * size_t(c.bands));
                    ASSERT_TRUE(sceneMatchesWindow(got, cols, rows, c.bands, reference, rw, rh, ox, oy))
                        << "window " << window;
                    if (!plain)
                        continue;
                    const std::vector<int64_t> want = expected(px, c.width, c.height, c.options.levels, m, ox, oy, cols,
                                                               rows, maxValue);
                    ASSERT_EQ(got, want) << "window " << window;
                    if (m == 0 && !window) {
                        for (size_t i = 0; i < got.size(); ++i)
                            ASSERT_EQ(got[i], px[i % size_t(c.bands)][i / size_t(c.bands)]);
                    }
                }
            }
        }
    }
}

// Partial plane tables (data-first planes in pipe order) decode the same pixels as full ones.
TEST(MG3DecoderTool, PartialTablesDecodeAlike)
{
    std::mt19937 rng(3);
    MG3FileWriterOptions o;
    o.levels = 2;
    o.subblockSize = 8;
    o.planes.layout = MG3PlanesetLayout::kDataFirst;
    o.planes.ordering = 1;
    const auto px = randomImage(rng, 41, 35, 1, 255);
    const MG3WrittenFile file = writeMG3File(px, 41, 35, o);
    DecodeChain full, partial;
    ASSERT_EQ(full.open(file.bytes, MG3_MEMORY_MODEL_FULL), 0);
    ASSERT_EQ(partial.open(file.bytes, MG3_MEMORY_MODEL_PARTIAL), 0);
    std::vector<int64_t> a, b;
    uint32_t c1, r1, c2, r2;
    ASSERT_EQ(full.read(SCIScene(3, 4, 30, 28, 1), a, c1, r1), 0);
    ASSERT_EQ(partial.read(SCIScene(3, 4, 30, 28, 1), b, c2, r2), 0);
    EXPECT_EQ(a, b);
}

// A truncated (lossy) file decodes every sample near the original: the half-step reconstruction
// keeps the error within the dropped planes' range.
TEST(MG3DecoderTool, TruncatedPlanesDecodeNearTheOriginal)
{
    std::mt19937 rng(4);
    MG3FileWriterOptions o;
    o.levels = 2;
    o.subblockSize = 8;
    o.lastPlane = 29; // two low bits dropped
    o.rawPlanes = {28, 29};
    const auto px = randomImage(rng, 32, 32, 1, 255);
    const MG3WrittenFile file = writeMG3File(px, 32, 32, o);
    DecodeChain chain;
    ASSERT_EQ(chain.open(file.bytes), 0);
    std::vector<int64_t> got;
    uint32_t cols, rows;
    ASSERT_EQ(chain.read(SCIScene(0, 0, 32, 32, 1), got, cols, rows), 0);
    int64_t worst = 0, total = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::abs(got[i] - px[0][i]));
        total += std::abs(got[i] - px[0][i]);
    }
    EXPECT_LE(worst, 24);
    EXPECT_LT(double(total) / double(got.size()), 4.0);
    EXPECT_GT(total, 0); // it is lossy
}

// A crop window at a crop level k holds the window of the image at level k: magnification
// 2^-m decodes at level k + m, the window's origin and size scaled by m, and gives the source's
// synthesis at that level there (the writer's oracle too, which also covers an enlargement of
// the window, whose finer levels hold only what the window's coefficients give).
TEST(MG3DecoderTool, CropLevelWindowsDecodeAtTheirLevel)
{
    struct Case {
        const char* name;
        uint32_t width, height;
        int bands;
        uint8_t levels, transform;
        MG3TestCrop crop; // in pixels of the image at crop.level
    };
    const Case cases[] = {
        {"grey, level 1 of 3", 45, 37, 1, 3, 1, {4, 3, 17, 14, 1}},
        {"rgb 10, level 1 of 2, touching the right and bottom edges", 40, 36, 3, 2, 10, {5, 6, 19, 17, 1}},
        {"grey, level 2 of 3 from the origin", 50, 44, 1, 3, 1, {0, 0, 9, 8, 2}},
        {"grey, the coarsest level", 33, 30, 1, 2, 1, {2, 1, 6, 7, 2}},
    };
    std::mt19937 rng(26);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto px = randomImage(rng, c.width, c.height, c.bands, 255);
        MG3FileWriterOptions o;
        o.levels = c.levels;
        o.subblockSize = 4;
        o.colorTransform = c.transform;
        o.crop = c.crop;
        const MG3WrittenFile file = writeMG3File(px, c.width, c.height, o);
        MG3DecodeChain chain;
        ASSERT_EQ(chain.open(file.bytes, MG3_MEMORY_MODEL_FULL, 5), SC_STATUS_SUCCESS);
        ASSERT_EQ(chain.info->getLevelOffset(), int8_t(c.crop.level));
        for (int m = c.crop.level > 0 ? -1 : 0; m <= int(c.levels) - int(c.crop.level); ++m) {
            SCOPED_TRACE(testing::Message() << "magnification level " << m);
            const int d = int(c.crop.level) + m;
            const MG3CropWindowAtLevel at = mg3CropWindowAtLevel(c.crop, m);
            const int32_t ox = at.x, oy = at.y, sw = at.width, sh = at.height;
            std::vector<int64_t> got;
            uint32_t cols = 0, rows = 0;
            ASSERT_EQ(chain.read(SCIScene(0, 0, sw, sh, std::ldexp(1.0, -m)), got, cols, rows), SC_STATUS_SUCCESS);
            uint32_t rw = 0, rh = 0;
            const auto oracle = file.expectedAt(d, rw, rh);
            // Enlarged, a window on an odd edge of its level reaches one row or column past the
            // finer image's edge; the rest decodes.
            ASSERT_TRUE(sceneMatchesWindow(got, cols, rows, c.bands, oracle, rw, rh, ox, oy, true));
            if (m >= 0) {
                EXPECT_EQ(got, expected(px, c.width, c.height, c.levels, d, ox, oy, cols, rows, 255));
            }
        }
    }
}

TEST(MG3DecoderTool, PropertiesAndRefusals)
{
    std::mt19937 rng(5);
    MG3FileWriterOptions o;
    o.levels = 3;
    o.subblockSize = 8;
    const auto px = randomImage(rng, 40, 24, 3, 255);
    const MG3WrittenFile file = writeMG3File(px, 40, 24, o);
    DecodeChain chain;
    ASSERT_EQ(chain.open(file.bytes), 0);
    MG3DecoderTool& tool = *chain.tool;
    EXPECT_EQ(tool.getPixelProps().getNumBands(), 3);
    EXPECT_EQ(tool.getPixelProps().getColorSpace(), SCI_COLORSPACE_RGB);
    EXPECT_DOUBLE_EQ(tool.getMinMagnification(), 0.125);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(tool.getDimsAtMag(0.25, w, h), 0);
    EXPECT_EQ(w, 10u);
    EXPECT_EQ(h, 6u);
    ASSERT_EQ(tool.getDimsAtMag(4, w, h), 0);
    EXPECT_EQ(w, 160u);
    EXPECT_EQ(h, 96u);
    EXPECT_EQ(tool.getDimsAtMag(0.75, w, h), 0);
    EXPECT_EQ(w, 40u); // level 0
    // Below the coarsest level is out of the stage's range; a scene outside the image is refused.
    std::vector<int64_t> out;
    uint32_t cols, rows;
    EXPECT_NE(chain.read(SCIScene(0, 0, 2, 2, 0.0625), out, cols, rows), 0);
    EXPECT_NE(chain.read(SCIScene(30, 0, 20, 4, 1), out, cols, rows), 0);
    // After a refused read, a good one works.
    EXPECT_EQ(chain.read(SCIScene(0, 0, 40, 24, 1), out, cols, rows), 0);
    EXPECT_EQ(out[0], px[0][0]);
}

}  // namespace
