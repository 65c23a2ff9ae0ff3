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
#include "sid/mg3/MG3SingleImageReader.h"
#include "sid/mg3/MG3Status.h"
#include "support/ByteWriter.h"
#include "support/ClassicalMetadataWriter.h"
#include "support/MG3FileWriter.h"
#include "support/MG3PacketWriter.h"
#include "support/MG3Wavelet53.h"
#include "support/PatternStage.h"

namespace {

using Bands = std::vector<std::vector<int64_t>>;

// Gradients with a grid, different per band, so a wrong band, row or column shows.
Bands testPixels(uint32_t w, uint32_t h, int bands) {
    Bands px(size_t(bands), std::vector<int64_t>(size_t(w) * h));
    for (int b = 0; b < bands; ++b)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                px[size_t(b)][size_t(y) * w + x] =
                    (x % 8 == 0 || y % 8 == 0) ? 255 : int64_t((x * (3 + b) + y * (5 - b) + 40 * b) % 250);
    return px;
}

// Packets appended after a written file: classical metadata (kind 1) and the image record
// (kind 3) of an image.
std::vector<uint8_t> withMetadata(std::vector<uint8_t> file, uint32_t imageId,
                                  const std::optional<std::vector<uint8_t>>& classical,
                                  const std::optional<std::vector<uint8_t>>& record) {
    MG3FileAssembler extra;
    if (classical) extra.addPacket(MG3HeaderSpec::make(2, 1, 0, imageId), encodeMG3MetadataBody(*classical));
    if (record) extra.addPacket(MG3HeaderSpec::make(2, 3, 0, imageId), encodeMG3MetadataBody(*record));
    file.insert(file.end(), extra.bytes().begin() + 8, extra.bytes().end());
    return file;
}

// The packets of a second file, without its head, appended to the first.
std::vector<uint8_t> joined(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin() + 8, second.end());
    return first;
}

std::vector<uint8_t> geoRecord(double x, double y, double xRes, double yRes,
                               const std::vector<uint8_t>& noData = {},
                               const std::vector<uint8_t>& background = {}) {
    const double geo[6] = {x, y, 0, 0, xRes, yRes};
    const uint8_t flags = uint8_t(1 | (noData.empty() ? 0 : 4) | (background.empty() ? 0 : 8));
    return encodeMG3ImageRecord(flags, geo, 0, noData, background);
}

struct OpenedSID {
    std::unique_ptr<SCIODynamicMemStream> stream;
    RefPtr<SIDImageReader> reader;
    SCStatus status = SC_STATUS_FAILURE;
};

OpenedSID openSID(const std::vector<uint8_t>& bytes, SIDMemoryUsage memory = SIDMemoryUsageDefault,
                  SIDStreamUsage streams = SIDStreamUsageOpenClose) {
    OpenedSID opened;
    opened.stream = makeMemStream(bytes);
    opened.reader.reset(SIDImageReader::create());
    opened.status = opened.reader->initialize(*opened.stream, memory, streams);
    return opened;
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
    const Bands px = testPixels(w, h, 3);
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
