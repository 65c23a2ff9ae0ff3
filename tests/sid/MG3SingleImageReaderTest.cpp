// The MG3 single-image reader over whole files from the test writer: the description it gives
// of an image (from the header, the image record and the classical metadata), its refusals,
// and pixels through the SID reader, strip by strip, with the file closed between accesses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/SCIGeoCoord.h"
#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "core/SCLevelMath.h"
#include "io/SCIODynamicMemStream.h"
#include "metadata/SCIMetadataDatabase.h"
#include "sid/SIDImageReader.h"
#include "sid/SIDImageStageManager.h"
#include "sid/SIDStatus.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3FileSimpleContainer.h"
#include "sid/mg3/MG3FileSimpleDecoderTool.h"
#include "sid/mg3/MG3PlanesetLayout.h"
#include "sid/mg3/MG3SingleImageReader.h"
#include "sid/mg3/MG3Status.h"
#include "support/ByteWriter.h"
#include "support/ClassicalMetadataWriter.h"
#include "support/MG3FileWriter.h"
#include "support/MG3PacketWriter.h"
#include "support/MG3Wavelet53.h"
#include "support/OpenedSID.h"
#include "support/PatternStage.h"
#include "support/SIDTestFiles.h"

namespace {

using Bands = std::vector<std::vector<int64_t>>;

// The packets of a second file, without its head, appended to the first.
std::vector<uint8_t> joined(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin() + 8, second.end());
    return first;
}

// The 8-bit samples of a scene read through the stage, band-interleaved per pixel; status in
// status.
std::vector<int64_t> readScene(SCIImageStage& stage, const SCIScene& scene, SCStatus& status) {
    const uint32_t cols = uint32_t(scene.getLowerRightColInt() - scene.getUpperLeftColInt() + 1);
    const uint32_t rows = uint32_t(scene.getLowerRightRowInt() - scene.getUpperLeftRowInt() + 1);
    SCISceneBuffer buffer(stage.getPixelProps(), cols, rows, nullptr);
    status = stage.read(scene, buffer);
    std::vector<int64_t> out;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < cols; ++x)
            for (uint16_t b = 0; b < buffer.getNumBands(); ++b)
                out.push_back(static_cast<const uint8_t*>(buffer.getBandData(b))[size_t(y) * buffer.getTotalNumCols() + x]);
    return out;
}

// The reference samples of a window at decode level d, band-interleaved per pixel.
std::vector<int64_t> reference(const Bands& px, uint32_t w, uint32_t h, int levels, int d, int x0, int y0,
                               uint32_t cols, uint32_t rows) {
    std::vector<std::vector<int64_t>> ref;
    int32_t rw = 0, rh = 0;
    for (const auto& band : px)
        ref.push_back(inverseMG353(forwardMG353(band, int32_t(w), int32_t(h), levels), int32_t(w), int32_t(h),
                                   levels, d, rw, rh));
    std::vector<int64_t> out;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < cols; ++x)
            for (const auto& band : ref)
                out.push_back(std::clamp<int64_t>(band[size_t(y0 + int(y)) * size_t(rw) + size_t(x0 + int(x))], 0, 255));
    return out;
}

MG3FileWriterOptions rgbOptions() {
    MG3FileWriterOptions o;
    o.levels = 3;
    o.subblockSize = 16;
    o.colorTransform = 4;
    return o;
}

}  // namespace

TEST(MG3SingleImageReader, LosslessPixelsStripByStripThroughTheSIDReader) {
    const uint32_t w = 70, h = 150;  // three strips of 64 rows at full resolution
    const Bands px = sidGridPixels(w, h, 3);
    const MG3WrittenFile file = writeMG3File(px, w, h, rgbOptions());
    for (SIDStreamUsage streams : {SIDStreamUsageOpenClose, SIDStreamUsageKeepOpen}) {
        SCOPED_TRACE(int(streams));
        const OpenedSID sid = openSID(file.bytes, SIDMemoryUsageDefault, streams);
        ASSERT_EQ(sid.status, SC_STATUS_SUCCESS);
        auto* mg3 = dynamic_cast<MG3SingleImageReader*>(sid.reader->getPreviousStage());
        ASSERT_NE(mg3, nullptr);
        EXPECT_EQ(mg3->getDecoderTool(), nullptr);  // made at the first read only
        for (int level : {0, 1, 2, 3, -1}) {
            SCOPED_TRACE(level);
            uint32_t lw = 0, lh = 0;
            ASSERT_EQ(sid.reader->getDimsAtMag(std::ldexp(1.0, -level), lw, lh), SC_STATUS_SUCCESS);
            EXPECT_EQ(lw, uint32_t(ceilShiftRight(int32_t(w), level)));
            EXPECT_EQ(lh, uint32_t(ceilShiftRight(int32_t(h), level)));
            const int x0 = int(lw / 5), y0 = int(lh / 3);
            for (bool window : {false, true}) {
                const SCIScene scene = window ? SCIScene(x0, y0, lw - x0 - 1, lh - y0, std::ldexp(1.0, -level))
                                              : SCIScene(0, 0, lw, lh, std::ldexp(1.0, -level));
                SCStatus status = SC_STATUS_FAILURE;
                const std::vector<int64_t> got = readScene(*sid.reader, scene, status);
                ASSERT_EQ(status, SC_STATUS_SUCCESS);
                const uint32_t cols = window ? lw - x0 - 1 : lw, rows = window ? lh - y0 : lh;
                EXPECT_EQ(got, reference(px, w, h, 3, level, window ? x0 : 0, window ? y0 : 0, cols, rows));
                // The file is closed again after every read unless it is to be kept open.
                EXPECT_EQ(sid.stream->isOpen(), streams == SIDStreamUsageKeepOpen);
            }
        }
        // Full resolution is the source itself.
        SCStatus status = SC_STATUS_FAILURE;
        const std::vector<int64_t> got = readScene(*sid.reader, SCIScene(0, 0, w, h, 1.0), status);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], px[i % 3][i / 3]) << i;
        ASSERT_NE(mg3->getDecoderTool(), nullptr);
        EXPECT_EQ(mg3->getDecoderTool()->getPhysicalFileSize(), int64_t(file.bytes.size()));
        EXPECT_EQ(mg3->getPhysicalFileSize(), -1);
    }
}

namespace {

// The MG3 stage under a one-image SID reader.
MG3SingleImageReader* mg3Stage(const OpenedSID& sid) {
    return dynamic_cast<MG3SingleImageReader*>(sid.reader->getPreviousStage());
}

}  // namespace

TEST(MG3SingleImageReader, DescribesTheImageFromHeaderRecordAndMetadata) {
    const uint32_t w = 40, h = 30;
    const Bands px = sidGridPixels(w, h, 3);
    const std::string wkt = "LOCAL_CS[\"sarvo test\"]";
    struct Case {
        const char* name;
        std::vector<uint8_t> classical;
        std::vector<uint8_t> record;
        double x, y, xRes, yRes;
        const char* wkt;
        std::vector<uint8_t> background;  // empty: none
        std::vector<uint8_t> noData;
    };
    const std::vector<Case> cases = {
        {"nothing: the default position", {}, {}, 0, h - 1, 1, -1, nullptr, {}, {}},
        {"record position over the metadata's, with the metadata's coordinate system",
         ClassicalMetadataWriter()
             .f64Vector("IMAGE::XY_ORIGIN", {500, 600})
             .f64("IMAGE::X_RESOLUTION", 4)
             .f64("IMAGE::Y_RESOLUTION", 4)
             .text("IMAGE::WKT", wkt)
             .text("USER::NOTE", "kept")
             .bytes(),
         mg3GeoRecord(1000, 2000, 2, 1.5), 1000, 2000, 2, -1.5, wkt.c_str(), {}, {}},
        // The metadata's coordinate system is read only together with a metadata position.
        {"record position, metadata with a coordinate system but no position",
         ClassicalMetadataWriter().text("IMAGE::WKT", wkt).bytes(), mg3GeoRecord(1000, 2000, 2, 1.5), 1000,
         2000, 2, -1.5, nullptr, {}, {}},
        {"metadata position",
         ClassicalMetadataWriter()
             .f64Vector("IMAGE::XY_ORIGIN", {500, 600})
             .f64("IMAGE::X_RESOLUTION", 4)
             .f64("IMAGE::Y_RESOLUTION", 4)
             .bytes(),
         {}, 500, 600, 4, -4, nullptr, {}, {}},
        {"record pixels",
         {},
         mg3GeoRecord(10, 20, 1, -1, encodeMG3PixelRecord(3, 5, {7, 8, 9}), encodeMG3PixelRecord(3, 5, {1, 2, 3})),
         10, 20, 1, -1, nullptr, {1, 2, 3}, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MG3FileWriterOptions o = rgbOptions();
        o.classicalMetadata = c.classical;
        o.imageRecord = c.record;
        const OpenedSID sid = openSID(writeMG3File(px, w, h, o).bytes);
        ASSERT_EQ(sid.status, SC_STATUS_SUCCESS);
        MG3SingleImageReader* mg3 = mg3Stage(sid);
        ASSERT_NE(mg3, nullptr);
        EXPECT_EQ(mg3->getWidth(), w);
        EXPECT_EQ(mg3->getHeight(), h);
        EXPECT_EQ(mg3->getColorSpace(), SCI_COLORSPACE_RGB);
        EXPECT_EQ(mg3->getDataType(), SCI_DATATYPE_UINT8);
        EXPECT_EQ(mg3->getNumBands(), 3);
        EXPECT_EQ(mg3->getStripHeight(), 64u);
        EXPECT_EQ(mg3->getNumLevels(), 3);
        EXPECT_DOUBLE_EQ(mg3->getMinMagnification(), 0.125);
        EXPECT_DOUBLE_EQ(mg3->getMaxMagnification(), 1048576.0);
        EXPECT_EQ(*static_cast<const uint8_t*>(mg3->getMinDynamicRange().getSampleValuePtr(0)), 0);
        EXPECT_EQ(*static_cast<const uint8_t*>(mg3->getMaxDynamicRange().getSampleValuePtr(2)), 255);
        const SCIGeoCoord& geo = sid.reader->getGeoCoord();
        EXPECT_DOUBLE_EQ(geo.getX(), c.x);
        EXPECT_DOUBLE_EQ(geo.getY(), c.y);
        EXPECT_DOUBLE_EQ(geo.getXRes(), c.xRes);
        EXPECT_DOUBLE_EQ(geo.getYRes(), c.yRes);
        EXPECT_EQ(geo.getXRot(), 0);
        EXPECT_EQ(geo.getWKT() ? std::string(geo.getWKT()) : "", c.wkt ? std::string(c.wkt) : "");
        for (const auto& [pixel, want] : {std::pair{mg3->getBackgroundPixel(), c.background},
                                          std::pair{mg3->getNoDataPixel(), c.noData}}) {
            ASSERT_EQ(pixel != nullptr, !want.empty());
            for (size_t b = 0; b < want.size(); ++b)
                EXPECT_EQ(*static_cast<const uint8_t*>(pixel->getSampleValuePtr(uint16_t(b))), want[b]);
        }
        // The tags that became properties leave the metadata; others stay.
        EXPECT_FALSE(mg3->getMetadata().has("IMAGE::XY_ORIGIN"));
        EXPECT_FALSE(mg3->getMetadata().has("IMAGE::WKT"));
        EXPECT_EQ(mg3->getMetadata().has("USER::NOTE"), !c.classical.empty() && c.wkt != nullptr);
        uint8_t b[4] = {};
        mg3->getVersion(b[0], b[1], b[2], b[3]);
        EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{3, 0, 26, 116}));
    }
}

TEST(MG3SingleImageReader, SizesAtAMagnificationUseTheNearestLevelWithoutARangeCheck) {
    MG3FileWriterOptions o = rgbOptions();
    o.levels = 5;
    o.subblockSize = 8;
    const OpenedSID sid = openSID(writeMG3File(sidGridPixels(100, 70, 3), 100, 70, o).bytes);
    ASSERT_EQ(sid.status, SC_STATUS_SUCCESS);
    MG3SingleImageReader* mg3 = mg3Stage(sid);
    EXPECT_DOUBLE_EQ(mg3->getMinMagnification(), 1.0 / 32);
    struct Case {
        double mag;
        uint32_t width, height;
    };
    // 0.75 lies nearer level 0, 0.7 level 1; 0.3 is level 2 (25 columns, not 30); magnifications
    // outside the range still give a size.
    for (const Case& c : std::vector<Case>{{1, 100, 70}, {0.75, 100, 70}, {0.7, 50, 35}, {0.3, 25, 18},
                                           {1.0 / 64, 2, 2}, {4, 400, 280}}) {
        SCOPED_TRACE(c.mag);
        uint32_t width = 0, height = 0;
        ASSERT_EQ(mg3->getDimsAtMag(c.mag, width, height), SC_STATUS_SUCCESS);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
    // Magnifications whose level lies far outside any image give a status or a size, never
    // undefined arithmetic.
    for (double mag : {0.0, -1.0, 1e-300, 1e300, std::nan("")}) {
        SCOPED_TRACE(mag);
        uint32_t width = 0, height = 0;
        (void)mg3->getDimsAtMag(mag, width, height);
    }
}

TEST(MG3SingleImageReader, RefusesWhatItCannotPresent) {
    // Files of a header packet alone: the reader refuses them before it needs any plane.
    auto headerOnly = [](const MG3TestImageInfo& info, int headers, bool planeset) {
        MG3FileAssembler file;
        for (int i = 0; i < headers; ++i)
            file.addPacket(MG3HeaderSpec::make(1, 0, 0, 1), encodeMG3HeaderBody(0, info));
        if (planeset)
            file.addPacket(MG3HeaderSpec::make(4, 0, 0, 1), encodeMG3PlanesetBody(5, 0, 0));
        return file.bytes();
    };
    MG3TestImageInfo colour;
    colour.colorCode = 2;
    MG3TestImageInfo precision;
    precision.precision = 12;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        SCStatus status;
    };
    const std::vector<Case> cases = {
        {"colour code 2", headerOnly(colour, 1, true), SID_STATUS_UNSUPPORTED_COLORSPACE},
        {"precision 12", headerOnly(precision, 1, true), SID_STATUS_UNSUPPORTED_DATATYPE},
        {"two header packets of one image", headerOnly(MG3TestImageInfo(), 2, true), MG3_STATUS_BAD_CONTEXT},
        {"no planeset packet (the store estimate needs it)", headerOnly(MG3TestImageInfo(), 1, false),
         MG3_STATUS_BAD_CONTEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openSID(c.bytes).status, c.status);
    }

    // An unknown memory usage opens, and fails at the first read, not at initialisation.
    const OpenedSID sid = openSID(writeMG3File(sidGridPixels(20, 20, 3), 20, 20, rgbOptions()).bytes,
                                  static_cast<SIDMemoryUsage>(5));
    ASSERT_EQ(sid.status, SC_STATUS_SUCCESS);
    SCStatus status = SC_STATUS_SUCCESS;
    (void)readScene(*sid.reader, SCIScene(0, 0, 20, 20, 1), status);
    EXPECT_EQ(status, SID_STATUS_INVALID_MEMORY_MODEL);
    EXPECT_FALSE(sid.stream->isOpen());
}

TEST(MG3SingleImageReader, DefaultMemoryUsageTurnsLowAboveTheStoreThreshold) {
    // The estimate grows with the planeset's size figure: find the figure whose estimate is
    // exactly the threshold, which keeps the default; one step more turns it low.
    const Bands px = sidGridPixels(24, 24, 4);
    MG3FileWriterOptions o;
    o.levels = 1;
    o.subblockSize = 8;
    auto estimateAt = [&](int64_t figure) {
        MG3FileWriterOptions with = o;
        with.planes.sizeFigure = figure;
        auto stream = makeMemStream(writeMG3File(px, 24, 24, with).bytes);
        MG3FileSimpleContainer container(stream.get(), true);
        EXPECT_EQ(container.initialize(), SC_STATUS_SUCCESS);
        uint64_t size = 0;
        EXPECT_EQ(estimateMG3StoreSize(container, 1, size), SC_STATUS_SUCCESS);
        return size;
    };
    int64_t lo = 0, hi = int64_t(1) << 30;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (estimateAt(mid) < kMG3PartialTableThreshold) lo = mid + 1; else hi = mid;
    }
    ASSERT_EQ(estimateAt(lo), kMG3PartialTableThreshold);
    for (const auto& [figure, usage] : {std::pair{lo, SIDMemoryUsageDefault}, std::pair{lo + 2, SIDMemoryUsageLow}}) {
        SCOPED_TRACE(figure);
        ASSERT_GT(estimateAt(lo + 2), kMG3PartialTableThreshold);
        MG3FileWriterOptions with = o;
        with.planes.sizeFigure = figure;
        for (SIDMemoryUsage asked : {SIDMemoryUsageDefault, SIDMemoryUsageMedium}) {
            const OpenedSID sid = openSID(writeMG3File(px, 24, 24, with).bytes, asked);
            ASSERT_EQ(sid.status, SC_STATUS_SUCCESS);
            const SIDMemoryUsage expected = asked == SIDMemoryUsageDefault ? usage : asked;
            EXPECT_EQ(sid.reader->getMemoryUsage(), expected);
            EXPECT_EQ(mg3Stage(sid)->getMemoryUsage(), expected);
        }
    }
}

TEST(MG3SingleImageReader, SeveralImagesMosaicWithTheLaterOnTop) {
    // Image 1 (40 x 30) at (0, 100); image 2 (30 x 20) at (25, 90), one-unit pixels: the mosaic
    // is 55 x 30, image 2 covers image 1 where they meet, and the corner that neither covers
    // is the background (zeros).
    const Bands first = sidGridPixels(40, 30, 3);
    Bands second = sidGridPixels(30, 20, 3);
    // Far from black: the mosaic's merge lets near-black pixels of a later image show the
    // earlier ones.
    for (auto& band : second)
        for (auto& v : band) v = 60 + v / 2;
    MG3FileWriterOptions o1 = rgbOptions();
    o1.imageRecord = mg3GeoRecord(0, 100, 1, -1);
    MG3FileWriterOptions o2 = rgbOptions();
    o2.imageId = 2;
    o2.levels = 2;
    o2.imageRecord = mg3GeoRecord(25, 90, 1, -1);
    const std::vector<uint8_t> bytes = joined(writeMG3File(first, 40, 30, o1).bytes, writeMG3File(second, 30, 20, o2).bytes);
    const OpenedSID sid = openSID(bytes);
    ASSERT_EQ(sid.status, SC_STATUS_SUCCESS);
    ASSERT_NE(sid.reader->getMosaic(), nullptr);
    ASSERT_EQ(sid.reader->getWidth(), 55u);
    ASSERT_EQ(sid.reader->getHeight(), 30u);
    EXPECT_EQ(sid.reader->getNumLevels(), 3);
    SCStatus status = SC_STATUS_FAILURE;
    const std::vector<int64_t> got = readScene(*sid.reader, SCIScene(0, 0, 55, 30, 1), status);
    ASSERT_EQ(status, SC_STATUS_SUCCESS);
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 55; ++x)
            for (int b = 0; b < 3; ++b) {
                int64_t want = 0;
                if (x >= 25 && y >= 10)
                    want = second[size_t(b)][size_t(y - 10) * 30 + (x - 25)];
                else if (x < 40)
                    want = first[size_t(b)][size_t(y) * 40 + x];
                ASSERT_EQ(got[(size_t(y) * 55 + x) * 3 + size_t(b)], want) << x << "," << y << " band " << b;
            }
    EXPECT_FALSE(sid.stream->isOpen());
}

TEST(MG3SingleImageReader, FailedReadsLeaveTheFileClosed) {
    // Plane data cut short: the image opens (its header is whole) and its first read fails
    // when the plane store scans the planes; the file is closed again all the same, and a
    // second read fails the same way instead of using a half-made store.
    const Bands px = sidGridPixels(40, 40, 3);
    MG3FileWriterOptions o = rgbOptions();
    o.planes.layout = MG3PlanesetLayout::kDataFirst;
    std::vector<uint8_t> bytes = writeMG3File(px, 40, 40, o).bytes;
    bytes.resize(bytes.size() - 200);
    const OpenedSID sid = openSID(bytes, SIDMemoryUsageMedium);
    ASSERT_EQ(sid.status, SC_STATUS_SUCCESS);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        SCStatus status = SC_STATUS_SUCCESS;
        (void)readScene(*sid.reader, SCIScene(0, 0, 40, 40, 1), status);
        EXPECT_NE(status, SC_STATUS_SUCCESS);
        EXPECT_FALSE(sid.stream->isOpen());
    }
}

TEST(MG3SingleImageReader, DelegatesReachTheDecoderTool) {
    struct Progress : SCIProgressDelegate {
        int calls = 0;
        SCStatus reportProgress(float) override { ++calls; return SC_STATUS_SUCCESS; }
    } first, second;
    struct Interrupt : SCIInterruptDelegate {
        SCStatus status = SC_STATUS_SUCCESS;
        SCStatus checkInterrupt() override { return status; }
    } interrupt;
    const OpenedSID sid = openSID(writeMG3File(sidGridPixels(30, 20, 3), 30, 20, rgbOptions()).bytes);
    ASSERT_EQ(sid.status, SC_STATUS_SUCCESS);
    MG3SingleImageReader* mg3 = mg3Stage(sid);
    // Set on the SID reader before the tool exists: the tool gets them when it is made.
    sid.reader->setProgressDelegate(&first);
    sid.reader->setInterruptDelegate(&interrupt);
    SCStatus status = SC_STATUS_FAILURE;
    (void)readScene(*sid.reader, SCIScene(0, 0, 30, 20, 1), status);
    ASSERT_EQ(status, SC_STATUS_SUCCESS);
    ASSERT_NE(mg3->getDecoderTool(), nullptr);
    EXPECT_EQ(mg3->getDecoderTool()->getProgressDelegate(), &first);
    EXPECT_EQ(mg3->getDecoderTool()->getInterruptDelegate(), &interrupt);
    EXPECT_GT(first.calls, 0);
    // Set afterwards: passed on to the tool at once; an interrupt ends the next read.
    sid.reader->setProgressDelegate(&second);
    EXPECT_EQ(mg3->getDecoderTool()->getProgressDelegate(), &second);
    interrupt.status = 2007;
    (void)readScene(*sid.reader, SCIScene(0, 0, 30, 20, 1), status);
    EXPECT_EQ(status, 2007u);
    EXPECT_FALSE(sid.stream->isOpen());
}
