/*
 * Checks how MG2 files are opened, described and decoded. The usual path is to build a file in
 * memory with MG2Writer, or with encodeMG2Image when the pixels matter, alter a field or byte
 * where the case needs it, hand the bytes to openMG2, and examine the status and the reader that
 * come back. Later tests call initialize on the reader themselves, with streams that count, throw
 * or refuse to open. The truncation and metadata offset tests take their byte positions from the
 * layout that build() reports, so they follow the writer.
 */
#include "sid/mg2/MG2ImageReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "core/SCIGeoCoord.h"
#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "metadata/SCIMetadataDatabase.h"
#include "sid/SIDImageStageManager.h"
#include "sid/mg2/MG2FileHeader.h"
#include "sid/mg2/MG2Status.h"
#include "core/SCISceneBuffer.h"
#include "support/ClassicalMetadataWriter.h"
#include "support/MG2ImageEncoder.h"
#include "support/InstrumentedStream.h"
#include "support/PatternStage.h"
#include "MG2TestUtil.h"

namespace {

TEST(MG2Header, VersionCheck)
{
    struct Case {
        uint8_t major, minor;
        SCStatus status;
    };
    // The minor number matters only at major 1: 0.9 is accepted although 1.2 is not, and 2.0 is
    // refused with a minor of 0.
    const Case cases[] = {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 9, 0}, {1, 2, MG2_STATUS_BAD_VERSION},
                          {2, 0, MG2_STATUS_BAD_VERSION}, {2, 5, MG2_STATUS_BAD_VERSION},
                          {255, 0, MG2_STATUS_BAD_VERSION}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        MG2FileHeader header;
        header.majorVersion = c.major;
        header.minorVersion = c.minor;
        EXPECT_EQ(checkMG2Version(header), c.status);

        // The same verdict has to come out of a complete file. The third version byte, 7, plays no
        // part in it.
        MG2Writer w(8, 8, 1, 1);
        w.version = {{c.major, c.minor, 7}};
        const OpenedMG2 opened = openMG2(w.build().vector());
        ASSERT_EQ(opened.status, c.status);
        if (c.status == 0) {
            // The 9s show up any byte that getVersion leaves unwritten. The file's 7 comes back as
            // the third byte, and the fourth, which the file is not given, must be 0.
            uint8_t b[4] = {9, 9, 9, 9};
            opened.reader->getVersion(b[0], b[1], b[2], b[3]);
            EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{c.major, c.minor, 7, 0}));
        }
    }
}

TEST(MG2Reader, StageManagerMakesTheReaderOfAnMG2File)
{
    struct Case {
        uint8_t major, minor;
        SCStatus status;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{2, 0, MG2_STATUS_BAD_VERSION}}) {
        SCOPED_TRACE(int(c.major));
        MG2Writer w(40, 24, 3, 3);
        w.version = {{c.major, c.minor, 5}};
        auto stream = makeMemStream(w.build().vector());
        RefPtr<SIDImageStageManager> manager(SIDImageStageManager::create());
        // Succeeds for version 2.0 as well: the manager accepts the stream, and the version is
        // refused only when createImageStage makes the reader.
        ASSERT_EQ(manager->initialize(*stream, SIDMemoryUsageDefault, SIDStreamUsageOpenClose), 0u);
        SCIImageStage* stage = nullptr;
        ASSERT_EQ(manager->createImageStage(0, stage), c.status);
        // A refused version gives no stage to look at, so the case ends before the pointer is
        // used.
        if (c.status != 0)
            continue;
        RefPtr<SCIImageStage> held(stage);
        EXPECT_EQ(stage->getWidth(), 40u);
        EXPECT_EQ(manager->getImageTable()[0].numLevels, 3u);
    }
}

TEST(MG2Header, MarkerCombinations)
{
    const std::vector<uint8_t> records = ClassicalMetadataWriter().u32("USER::A", 5).bytes();
    struct Case {
        const char* what;
        bool metadata;
        bool region;
        std::array<uint8_t, 2> terminator;
        bool expectMetadata;
        bool expectRegion;
    };
    // The terminator is varied apart from the content: 00 00, FF D3 and FF D9 all have to end the
    // marker list without an error and without losing the markers that came before.
    const Case cases[] = {
        {"no marker", false, false, {{0x00, 0x00}}, false, false},
        {"end marker alone", false, false, {{0xFF, 0xD3}}, false, false},
        {"metadata", true, false, {{0xFF, 0xD3}}, true, false},
        {"metadata and region", true, true, {{0xFF, 0xD3}}, true, true},
        {"region alone", false, true, {{0xFF, 0xD3}}, false, true},
        {"unknown marker ends the header", true, true, {{0xFF, 0xD9}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MG2Writer w(40, 24, 3, 1);
        if (c.metadata)
            w.metadata = records;
        // Both corners belong to the region, so columns 2 to 9 are 8 and rows 1 to 4 are 4. The
        // coordinates count pixels of level 1, not of the full image.
        if (c.region) {
            w.region = SCIRect{2, 1, 9, 4};
            w.levelOffset = 1;
        }
        w.terminator = c.terminator;
        const MG2File file = w.build();

        MG2FileHeader header;
        const auto stream = makeMemStream(file.vector());
        ASSERT_EQ(readMG2FileHeader(*stream, header), 0u);
        EXPECT_EQ(header.hasRegion, c.expectRegion);
        EXPECT_EQ(header.metadataOffset, c.expectMetadata ? file.metadataOffset : 0u);
        // The second function must find the same offset by itself. It starts from 99 so that a
        // missing write is not mistaken for the 0 that means no metadata, and the stream is
        // rewound because the header read has moved it.
        uint32_t offset = 99;
        ASSERT_EQ(stream->seek(0, SCIOSeekDir::Begin), 0u);
        ASSERT_EQ(readMG2MetadataOffset(*stream, offset), 0u);
        EXPECT_EQ(offset, header.metadataOffset);

        const OpenedMG2 opened = openMG2(file.vector());
        ASSERT_EQ(opened.status, 0u);
        MG2ImageReader& r = *opened.reader;
        EXPECT_EQ(r.getMetadata().has("USER::A"), c.expectMetadata);
        // A region of 8 x 4 at level 1 presents 2 of the 3 levels.
        EXPECT_EQ(r.getWidth(), c.expectRegion ? 8u : 40u);
        EXPECT_EQ(r.getHeight(), c.expectRegion ? 4u : 24u);
        EXPECT_EQ(r.getNumLevels(), c.expectRegion ? 2u : 3u);
        // The smallest magnification is one half to the power of the presented levels: 3 levels
        // give 1/8, and 3 - 1 = 2 levels give 1/4. The largest is 2 to the power 20, whatever the
        // region.
        EXPECT_EQ(r.getMinMagnification(), c.expectRegion ? 0.25 : 0.125);
        EXPECT_EQ(r.getMaxMagnification(), 1048576.0);
    }
}

// A region is checked against the size of the level it refers to, with inclusive corners. Level 1
// is 20 columns wide, so x1 = 19 is the last one allowed and 20 is refused. The level offset may
// equal the number of levels, 3 here, but not exceed it. An x1 below x0 counts as empty.
TEST(MG2Header, InvalidRegionsAndLevelOffsetsAreRefused)
{
    struct Case {
        const char* what;
        SCIRect region;
        int32_t levelOffset;
        SCStatus status;
    };
    // 40 x 24 with 3 levels: level 1 is 20 x 12, level 3 is 5 x 3.
    const Case cases[] = {
        {"whole level 1", {0, 0, 19, 11}, 1, 0},
        {"whole level 3", {0, 0, 4, 2}, 3, 0},
        {"one column past level 1", {0, 0, 20, 11}, 1, MG2_STATUS_READ_ERROR},
        {"one row past level 1", {0, 0, 19, 12}, 1, MG2_STATUS_READ_ERROR},
        {"empty", {5, 5, 4, 5}, 0, MG2_STATUS_READ_ERROR},
        {"negative start", {-1, 0, 3, 3}, 0, MG2_STATUS_READ_ERROR},
        {"level offset above the levels", {0, 0, 1, 1}, 4, MG2_STATUS_READ_ERROR},
        {"negative level offset", {0, 0, 1, 1}, -1, MG2_STATUS_READ_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MG2Writer w(40, 24, 3, 1);
        w.region = c.region;
        w.levelOffset = c.levelOffset;
        EXPECT_EQ(openMG2(w.build().vector()).status, c.status);
    }
}

TEST(MG2Reader, WrongMagicAndBandCounts)
{
    std::vector<uint8_t> bytes = MG2Writer(8, 8, 1, 1).build().vector();
    // Changing one byte of the magic is enough for a status of its own, distinct from the read
    // error that damaged content gives.
    bytes[3] = 'D';
    EXPECT_EQ(openMG2(bytes).status, MG2_STATUS_NOT_MG2);

    const std::pair<uint32_t, SCIColorSpace> spaces[] = {
        {1, SCI_COLORSPACE_GRAYSCALE}, {3, SCI_COLORSPACE_RGB}, {4, SCI_COLORSPACE_CMYK}};
    for (const auto& [bands, space] : spaces) {
        const OpenedMG2 opened = openMG2(MG2Writer(8, 8, 1, bands).build().vector());
        ASSERT_EQ(opened.status, 0u) << bands;
        const SCIPixel& pixel = opened.reader->getPixelProps();
        EXPECT_EQ(pixel.getColorSpace(), space);
        EXPECT_EQ(pixel.getNumBands(), bands);
        EXPECT_EQ(pixel.getDataType(), SCI_DATATYPE_UINT8);
    }
    // Refused after the index was read: a broken index still says so first.
    for (uint32_t bands : {2u, 5u}) {
        EXPECT_EQ(openMG2(MG2Writer(8, 8, 1, bands).build().vector()).status,
                  SID_STATUS_UNSUPPORTED_COLORSPACE)
            << bands;
        // This file has two faults at once, a band count without a colour space and a block
        // rectangle that ends before it starts. The read error has to win.
        MG2Writer broken(8, 8, 1, bands);
        broken.subbands[0].blocks[0].rect.x1 = -5;
        EXPECT_EQ(openMG2(broken.build().vector()).status, MG2_STATUS_READ_ERROR) << bands;
    }
}

TEST(MG2Reader, MetadataRecords)
{
    MG2Writer w(100, 50, 2, 3);
    w.metadata = ClassicalMetadataWriter()
                     .u32("IMAGE::NO_DITHER", 1)
                     .f64Vector("IMAGE::XY_ORIGIN", {500000.0, 4650000.0})
                     .f64("IMAGE::X_RESOLUTION", 2.0)
                     .f64("IMAGE::Y_RESOLUTION", 2.0)
                     .text("USER::NOTE", "kept")
                     .bytes();
    const OpenedMG2 opened = openMG2(w.build().vector());
    ASSERT_EQ(opened.status, 0u);
    MG2ImageReader& r = *opened.reader;
    EXPECT_FALSE(r.getDither());
    // The flag from the record has to reach the index as well as the reader, since both keep an
    // answer and the two must agree.
    EXPECT_FALSE(r.getIndex()->getDither());
    EXPECT_FALSE(r.isGeoCoordImplicit());
    EXPECT_EQ(r.getGeoCoord().getX(), 500000.0);
    EXPECT_EQ(r.getGeoCoord().getY(), 4650000.0);
    EXPECT_EQ(r.getGeoCoord().getXRes(), 2.0);
    // Only the size of the vertical resolution is checked; its sign is left open here.
    EXPECT_EQ(std::fabs(r.getGeoCoord().getYRes()), 2.0);
    EXPECT_TRUE(r.getMetadata().has("USER::NOTE"));
    // This record is not among those listed above, yet the database has it after the open.
    EXPECT_TRUE(r.getMetadata().has("IMAGE::INPUT_NAME"));

    // Without records the image dithers and has the implicit position.
    const OpenedMG2 plain = openMG2(MG2Writer(100, 50, 2, 3).build().vector());
    ASSERT_EQ(plain.status, 0u);
    EXPECT_TRUE(plain.reader->getDither());
    EXPECT_TRUE(plain.reader->isGeoCoordImplicit());
}

TEST(MG2Reader, MetadataOffsetElsewhereOrUnreachable)
{
    MG2Writer w(16, 16, 1, 1);
    w.metadata = ClassicalMetadataWriter().u32("IMAGE::NO_DITHER", 1).bytes();
    // Kept as a variable because the test patches the built bytes. The 32-bit offset follows the
    // two marker bytes, hence markersOffset + 2 below.
    MG2File file = w.build();
    // The offset names the first subband header: no FF D1 there, so no records.
    file.bytes.patchU32(file.markersOffset + 2, uint32_t(file.subbands[0].offset));
    OpenedMG2 opened = openMG2(file.vector());
    ASSERT_EQ(opened.status, 0u);
    EXPECT_TRUE(opened.reader->getDither());
    EXPECT_FALSE(opened.reader->getMetadata().has("IMAGE::NO_DITHER"));

    // An offset past the end is an error and fails the open, unlike one that points at other data
    // inside the file, which merely yields no records.
    file.bytes.patchU32(file.markersOffset + 2, uint32_t(file.bytes.size() + 100));
    EXPECT_EQ(openMG2(file.vector()).status, SID_STATUS_METADATA_READ);
}

TEST(MG2Reader, SizesAtMagnificationsWithoutRangeCheck)
{
    const OpenedMG2 opened = openMG2(MG2Writer(100, 50, 3, 1).build().vector());
    ASSERT_EQ(opened.status, 0u);
    MG2ImageReader& r = *opened.reader;
    struct Case {
        double mag;
        SCStatus status;
        uint32_t width, height;
    };
    // Sizes are rounded up: at 0.125, 100 x 50 gives 12.5 x 6.25 and so 13 x 7. At 1/1024, far
    // below what three levels offer, each side still comes out as 1 rather than 0. At 2 to the
    // power 25 the width would be 3355443200, which is above the signed 32-bit maximum of
    // 2147483647, and the call reports out of range.
    const Case cases[] = {
        {1.0, 0, 100, 50},   {4.0, 0, 400, 200},         {0.5, 0, 50, 25},
        {0.125, 0, 13, 7},   {1.0 / 1024, 0, 1, 1},      {1048576.0, 0, 104857600, 52428800},
        {1 << 25, SC_STATUS_OUT_OF_RANGE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mag);
        uint32_t w = 0, h = 0;
        ASSERT_EQ(r.getDimsAtMag(c.mag, w, h), c.status);
        if (c.status == 0) {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
    }
    EXPECT_EQ(r.getStripHeight(), 64u);
    EXPECT_EQ(r.getPhysicalFileSize(), int64_t(opened.stream->getDataSize()));
    // Neither the open nor the queries above may leave the stream open.
    EXPECT_FALSE(opened.stream->isOpen());
}

TEST(MG2Reader, SceneRectangles)
{
    MG2Writer w(40, 24, 3, 1);
    w.region = SCIRect{2, 1, 9, 4};
    w.levelOffset = 1;
    const OpenedMG2 opened = openMG2(w.build().vector());
    ASSERT_EQ(opened.status, 0u);
    SCIRect rect;
    int32_t level = 0;
    // Scene coordinates start at the region's corner. Row 0 with a height of 4 ends at 1 + 0 + 4 -
    // 1 = 4, and magnification 1 means the region's own level, 1.
    ASSERT_EQ(opened.reader->getSceneRect(SCIScene(0, 0, 8, 4, 1.0), rect, level), 0u);
    EXPECT_EQ(rect.x0, 2);
    EXPECT_EQ(rect.y1, 4);
    EXPECT_EQ(level, 1);
    // Half magnification goes one level further, to 2, and halves the region's corner from 2 to 1.
    // Scene column 1 is then 1 + 1 = 2, and three columns end at 4.
    ASSERT_EQ(opened.reader->getSceneRect(SCIScene(1, 0, 3, 2, 0.5), rect, level), 0u);
    EXPECT_EQ(rect.x0, 2);
    EXPECT_EQ(rect.x1, 4);
    EXPECT_EQ(level, 2);
    // Nine columns are one more than the region has. The scene is refused even though the full
    // image would have room for it.
    EXPECT_EQ(opened.reader->getSceneRect(SCIScene(0, 0, 9, 4, 1.0), rect, level),
              MG2_STATUS_SCENE_OUTSIDE);
}

TEST(MG2Reader, WorldFileReplacesThePosition)
{
    MG2Writer w(100, 50, 2, 1);
    w.metadata = ClassicalMetadataWriter()
                     .f64Vector("IMAGE::XY_ORIGIN", {500000.0, 4650000.0})
                     .f64("IMAGE::X_RESOLUTION", 2.0)
                     .f64("IMAGE::Y_RESOLUTION", 2.0)
                     .bytes();
    const auto image = makeMemStream(w.build().vector());
    // World file order: horizontal resolution, two rotation terms, vertical resolution, then x and
    // y. All values differ from those in the metadata, so the checks below can tell which source
    // was used.
    const std::string text = "0.5 0 0 -0.5 10.25 20.75\n";
    auto world = makeMemStream(std::vector<uint8_t>(text.begin(), text.end()));
    // The world stream is handed over closed, and the reader still has to get its text.
    ASSERT_EQ(world->close(), 0u);
    // The reader gets raw stream pointers. It is declared after both streams and is therefore
    // destroyed before them.
    std::unique_ptr<MG2ImageReader, MG2ReaderReleaser> reader(MG2ImageReader::create());
    ASSERT_EQ(reader->initialize(image.get(), world.get(), SIDMemoryUsageDefault, SIDStreamUsageOpenClose), 0u);
    EXPECT_EQ(reader->getGeoCoord().getX(), 10.25);
    EXPECT_EQ(reader->getGeoCoord().getY(), 20.75);
    EXPECT_EQ(reader->getGeoCoord().getXRes(), 0.5);

    // A world file that does not read fails the open with its status.
    auto bad = makeMemStream(std::vector<uint8_t>{'1', ' ', '2'});
    // The text has two numbers where the good one has six. The image itself is unchanged, so the
    // failure can come only from the world file.
    std::unique_ptr<MG2ImageReader, MG2ReaderReleaser> other(MG2ImageReader::create());
    EXPECT_EQ(other->initialize(image.get(), bad.get(), SIDMemoryUsageDefault, SIDStreamUsageOpenClose),
              50006u);
}

TEST(MG2Reader, StreamUsage)
{
    const std::vector<uint8_t> bytes = MG2Writer(8, 8, 1, 1).build().vector();
    EXPECT_FALSE(openMG2(bytes, SIDMemoryUsageDefault, SIDStreamUsageOpenClose).stream->isOpen());
    const OpenedMG2 kept = openMG2(bytes, SIDMemoryUsageHigh, SIDStreamUsageKeepOpen);
    ASSERT_EQ(kept.status, 0u);
    EXPECT_TRUE(kept.stream->isOpen());
    // High memory usage must also reach the index, where it shows as block sets being cached.
    EXPECT_EQ(kept.reader->getMemoryUsage(), SIDMemoryUsageHigh);
    EXPECT_EQ(kept.reader->getIndex()->getCacheBlockSets(), true);

    // A reader that owns its stream deletes it (a leak otherwise, which the sanitizer finds).
    auto owned = makeMemStream(bytes);
    std::unique_ptr<MG2ImageReader, MG2ReaderReleaser> reader(MG2ImageReader::create());
    ASSERT_EQ(reader->initialize(owned.get(), nullptr, SIDMemoryUsageDefault, SIDStreamUsageKeepOpen), 0u);
    // Ownership moves in this order on purpose. Until the open has succeeded, the smart pointer
    // still frees the stream if an assertion ends the test. Releasing it right afterwards leaves
    // the reader as the sole owner, so the stream is not deleted twice.
    reader->setOwnsStream(true);
    owned.release();
}

// Makes one row-major plane for each band. Neighbours differ by 7 across, 3 down and 50 between
// bands, modulo 256, so shifted rows or swapped bands show as wrong values. For example, x = 30, y
// = 5 in band 1 is 210 + 15 + 50 = 275, stored as 19.
std::vector<std::vector<uint8_t>> gradient(uint32_t width, uint32_t height, uint32_t bands)
{
    std::vector<std::vector<uint8_t>> planes(bands, std::vector<uint8_t>(size_t(width) * height));
    for (uint32_t b = 0; b < bands; ++b)
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                planes[b][size_t(y) * width + x] = uint8_t((x * 7 + y * 3 + b * 50) % 256);
    return planes;
}

// Pixels through the reader: the whole image at magnification 1 is the encoded image, in any
// strip height; windows equal the crops of the whole image, at full and half resolution.
TEST(MG2Reader, ReadsPixelsStripByStripAndWindowsMatchCrops)
{
    // Neither side is a multiple of the block size 8 or of its tile side (5 across, 3 down), so
    // partial pieces at the edges are exercised. Both are odd, so the half-size image is rounded
    // up to 19 x 15.
    const uint32_t W = 37, H = 29;
    MG2EncodeOptions options;
    options.levels = 2;
    options.blockSize = 8;
    options.tileWidth = 5;
    options.tileHeight = 3;
    const auto pixels = gradient(W, H, 3);
    const std::vector<uint8_t> bytes = encodeMG2Image(pixels, W, H, options).build().vector();

    // With 29 rows, 64 reads everything in one strip, 7 gives four full strips and a last one of a
    // single row, and 1 gives 29 strips. A new reader each time keeps the runs independent.
    for (uint32_t stripHeight : {64u, 7u, 1u}) {
        SCOPED_TRACE(stripHeight);
        const OpenedMG2 opened = openMG2(bytes);
        ASSERT_EQ(opened.status, 0u);
        ASSERT_EQ(opened.reader->setStripHeight(stripHeight), 0u);
        std::vector<std::vector<uint8_t>> whole;
        ASSERT_EQ(readMG2Scene(*opened.reader, SCIScene(0, 0, W, H, 1.0), whole), 0u);
        // The match is exact, without a tolerance, so the encoder's default step must not lose
        // anything on this gradient.
        EXPECT_EQ(whole, pixels);
    }

    const OpenedMG2 opened = openMG2(bytes);
    ASSERT_EQ(opened.status, 0u);
    struct Window {
        double mag;
        uint32_t x, y, w, h;
    };
    for (double mag : {1.0, 0.5}) {
        SCOPED_TRACE(mag);
        uint32_t lw = 0, lh = 0;
        ASSERT_EQ(opened.reader->getDimsAtMag(mag, lw, lh), 0u);
        std::vector<std::vector<uint8_t>> whole;
        ASSERT_EQ(readMG2Scene(*opened.reader, SCIScene(0, 0, lw, lh, mag), whole), 0u);
        // One window lies inside, one touches the bottom right corner, and one is a single row
        // across the full width. At half size, 19 x 15, the corner window starts at 15, 12 and the
        // single row is row 7.
        for (const Window& win : {Window{mag, 3, 2, 9, 11}, Window{mag, lw - 4, lh - 3, 4, 3},
                                  Window{mag, 0, lh / 2, lw, 1}}) {
            SCOPED_TRACE(std::to_string(win.x) + "," + std::to_string(win.y));
            std::vector<std::vector<uint8_t>> part;
            ASSERT_EQ(readMG2Scene(*opened.reader, SCIScene(win.x, win.y, win.w, win.h, mag), part), 0u);
            // The two buffers have different row lengths, win.w and lw. In the first window at
            // full size, r = 1 and c = 2 is index 1 * 9 + 2 = 11 in the part and (2 + 1) * 37 + 3
            // + 2 = 116 in the whole.
            for (size_t b = 0; b < part.size(); ++b)
                for (uint32_t r = 0; r < win.h; ++r)
                    for (uint32_t c = 0; c < win.w; ++c)
                        ASSERT_EQ(part[b][size_t(r) * win.w + c],
                                  whole[b][size_t(win.y + r) * lw + win.x + c]);
        }
    }
}

// Each read polls the delegate set for it, not the one of the read that made the decoder.
TEST(MG2Reader, InterruptDelegateIsTakenAtEveryRead)
{
    MG2EncodeOptions options;
    options.levels = 2;
    const std::vector<uint8_t> bytes = encodeMG2Image(gradient(20, 20, 1), 20, 20, options).build().vector();
    const OpenedMG2 opened = openMG2(bytes);
    ASSERT_EQ(opened.status, 0u);
    MG2ImageReader& reader = *opened.reader;
    std::vector<std::vector<uint8_t>> planes;

    RecordingInterruptDelegate first, second;
    reader.setInterruptDelegate(&first);
    ASSERT_EQ(readMG2Scene(reader, SCIScene(0, 0, 20, 20, 1.0), planes), 0u);
    // This count serves twice: the first delegate must stay at it once replaced, and an identical
    // second read must poll its own delegate exactly as often.
    const int firstPolls = first.polls;
    reader.setInterruptDelegate(&second);
    ASSERT_EQ(readMG2Scene(reader, SCIScene(0, 0, 20, 20, 1.0), planes), 0u);
    EXPECT_EQ(first.polls, firstPolls);
    EXPECT_EQ(second.polls, firstPolls);

    // A delegate that stops the decode inside the synthesis: the driver's own polls at begin
    // and after the strip come first and last, so the stop at poll 5 lands in the decoder.
    RecordingInterruptDelegate stop(5);
    reader.setInterruptDelegate(&stop);
    EXPECT_EQ(readMG2Scene(reader, SCIScene(0, 0, 20, 20, 1.0), planes), MG2_STATUS_INTERRUPT);
    // After an interrupted read the same reader must still be usable: with no delegate set, the
    // full scene reads without error.
    reader.setInterruptDelegate(nullptr);
    ASSERT_EQ(readMG2Scene(reader, SCIScene(0, 0, 20, 20, 1.0), planes), 0u);
}

// A stream whose read number `throwAt` (0 = the first) throws.
class ThrowingStream : public InstrumentedStream {
public:
    ThrowingStream(SCIOStreamInf* inner, uint32_t throwAt, bool badAlloc)
        : InstrumentedStream(inner), m_throwAt(throwAt), m_badAlloc(badAlloc) {}
    uint32_t read(uint8_t* buffer, uint32_t count) override
    {
        // The test comes before the base class read, and nothing here advances the counter. Once
        // the chosen read has thrown, a further attempt would therefore throw again instead of
        // slipping through.
        if (reads == m_throwAt) {
            if (m_badAlloc)
                throw std::bad_alloc();
            throw std::runtime_error("stream broke");
        }
        return InstrumentedStream::read(buffer, count);
    }

private:
    uint32_t m_throwAt;
    bool m_badAlloc;
};

// The open reads only while the stream is open and leaves it closed; memory running out at
// any read is 8, and any other exception is 50603 inside the index read (1 before it, in the
// metadata step).
TEST(MG2Reader, StreamAccessAndExceptionsDuringTheOpen)
{
    MG2Writer w(12, 10, 1, 3);
    w.metadata = ClassicalMetadataWriter().u32("USER::A", 1).bytes();
    const auto inner = makeMemStream(w.build().vector());
    // A clean open counts the reads first. The loop below then repeats the open once for each of
    // them and for both kinds of exception, so no fixed number has to follow the file format.
    uint32_t totalReads = 0;
    {
        InstrumentedStream stream(inner.get());
        std::unique_ptr<MG2ImageReader, MG2ReaderReleaser> reader(MG2ImageReader::create());
        ASSERT_EQ(reader->initialize(&stream, nullptr, SIDMemoryUsageDefault, SIDStreamUsageOpenClose), 0u);
        EXPECT_EQ(stream.readsWhileClosed, 0u);
        EXPECT_FALSE(stream.isOpen());
        totalReads = stream.reads;
    }
    // Guards the loop: with hardly any reads, it would pass while testing next to nothing.
    ASSERT_GT(totalReads, 10u);
    bool sawIndex = false;
    for (uint32_t at = 0; at < totalReads; ++at) {
        SCOPED_TRACE(at);
        for (bool badAlloc : {true, false}) {
            ThrowingStream stream(inner.get(), at, badAlloc);
            std::unique_ptr<MG2ImageReader, MG2ReaderReleaser> reader(MG2ImageReader::create());
            const SCStatus status =
                reader->initialize(&stream, nullptr, SIDMemoryUsageDefault, SIDStreamUsageOpenClose);
            if (badAlloc) {
                EXPECT_EQ(status, SC_STATUS_NO_MEMORY);
            } else {
                EXPECT_TRUE(status == SC_STATUS_FAILURE || status == SID_STATUS_INVALID_MEMORY_MODEL) << status;
                // Either status is accepted at a single read, since the test does not know where
                // the index read begins. Remembering that it was seen at least once proves that
                // some of the exceptions landed there.
                sawIndex = sawIndex || status == SID_STATUS_INVALID_MEMORY_MODEL;
            }
            // A failed open must not leave a partly built index behind.
            EXPECT_EQ(reader->getIndex(), nullptr);
        }
    }
    EXPECT_TRUE(sawIndex);

    InstrumentedStream failing(inner.get());
    failing.m_failOpens = true;
    // With the inner stream closed and opening refused, the reader cannot get at the data. Which
    // error it reports is left open; it only must not report success.
    ASSERT_EQ(inner->close(), 0u);
    std::unique_ptr<MG2ImageReader, MG2ReaderReleaser> reader(MG2ImageReader::create());
    EXPECT_NE(reader->initialize(&failing, nullptr, SIDMemoryUsageDefault, SIDStreamUsageOpenClose), 0u);
}

// Every cut of a file with metadata and band data: never a crash; the header, the subband
// headers and the block tables must be whole to open; a cut metadata block opens (its records'
// status is not passed on) or fails 50605; a cut in the band data after the last block table
// opens, and then loading the band headers and tiles fails with 8101, except for a cut inside
// the file's last tile, which is only a shorter tile.
TEST(MG2Reader, TruncatedFiles)
{
    for (uint32_t levels : {0u, 1u}) {
        MG2Writer w(12, 10, levels, 3);
        w.metadata = ClassicalMetadataWriter().u32("IMAGE::NO_DITHER", 1).text("USER::X", "abc").bytes();
        // Covers the whole 12 x 10 image, so the region marker is part of what gets cut while the
        // presented size stays the same.
        w.region = SCIRect{0, 0, 11, 9};
        MG2WriterBand band;
        band.tileWidth = 4;
        band.tileHeight = 3;
        w.setAllBands(band);
        const MG2File file = w.build();

        // End of the furthest block table, in bytes. Each subband takes 8 bytes and then 7 words
        // of 4 bytes for each block, so one with two blocks ends 8 + 56 = 64 bytes after its
        // offset. From this position on, a cut touches band data only.
        size_t lastTableEnd = 0;
        for (const MG2SubbandLayout& sb : file.subbands)
            lastTableEnd = std::max(lastTableEnd, sb.offset + 8 + sb.blocks.size() * 4 * (3 + 4));
        const size_t lastTile = file.subbands.back().blocks.back().bands.back().tileOffsets.back();

        // Starts with an empty file and ends one byte short of the complete one.
        for (size_t cut = 0; cut < file.bytes.size(); ++cut) {
            SCOPED_TRACE(std::to_string(levels) + " levels, cut at " + std::to_string(cut));
            const OpenedMG2 opened = openMG2(file.prefix(cut));
            if (cut < lastTableEnd) {
                // Within the metadata block two outcomes are possible: the records fail to read,
                // or they are passed over and the missing subband headers fail afterwards. Both
                // are accepted.
                if (cut >= file.metadataOffset && cut < file.subbands[0].offset) {
                    EXPECT_TRUE(opened.status == SID_STATUS_METADATA_READ ||
                                opened.status == MG2_STATUS_READ_ERROR)
                        << opened.status;
                } else {
                    EXPECT_EQ(opened.status, MG2_STATUS_READ_ERROR);
                }
                continue;
            }
            ASSERT_EQ(opened.status, 0u);
            const MG2FileDBInfo& index = *opened.reader->getIndex();
            // Opening the file left the stream closed, while the loads below read from it
            // directly.
            ASSERT_EQ(index.getStream().open(), 0u);
            // Holds the latest failure. A block stops at its first error, but the following blocks
            // are still tried.
            SCStatus worst = 0;
            for (uint32_t i = 0; i < index.getNumSubbands(); ++i) {
                MG2SubbandInfo* sb = index.getSubband(i);
                for (uint32_t blk = 0; sb != nullptr && blk < sb->getNumBlocks(); ++blk) {
                    MG2BlockSet* set = nullptr;
                    bool owns = false;
                    SCStatus status = sb->loadBlockSet(blk, set, owns);
                    // The block set is freed here only when the call handed over ownership;
                    // otherwise it is not ours to delete. The holder lasts to the end of the
                    // iteration, so the set outlives the tile reads.
                    std::unique_ptr<MG2BlockSet> holder(owns ? set : nullptr);
                    for (uint32_t b = 0; status == 0 && b < 3; ++b)
                        for (uint32_t t = 0; status == 0 && t < set->getBand(b)->getNumTiles(); ++t) {
                            const uint8_t* data = nullptr;
                            status = set->getBand(b)->readTile(t, data);
                        }
                    if (status != 0)
                        worst = status;
                }
            }
            // Two bytes of the last tile are the least that loads: a cut at lastTile + 1 leaves
            // one byte and is still a read error, while lastTile + 2 and beyond give status 0.
            EXPECT_EQ(worst, cut >= lastTile + 2 ? 0u : MG2_STATUS_READ_ERROR);
        }
    }
}

}  // namespace
