// Writes the SID files that are committed outside the tests: the demo image of `make demo` and
// the seed corpus of the whole-file fuzz target. Run through scripts/make-sid-fixtures.sh, which
// sets SARVO_SID_FIXTURE_DIR; the writer test is disabled otherwise.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/ClassicalMetadataWriter.h"
#include "support/MG2ImageEncoder.h"
#include "support/MG2Writer.h"
#include "support/MG3FileWriter.h"
#include "support/MG3PacketWriter.h"
#include "support/SIDTestFiles.h"

namespace {

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// The demo image: the pixels of the bundled JPEG 2000 sample (256 x 192 RGB, smooth gradients
// with a grid every 32 pixels) at the same place, UTM zone 33N with 2 m pixels whose upper-left
// pixel centre is (500001, 4649999), stored lossless as an MG3 image of three levels.
std::vector<uint8_t> demoImage() {
    const uint32_t w = 256, h = 192;
    std::vector<std::vector<int64_t>> px(3, std::vector<int64_t>(size_t(w) * h));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool grid = x % 32 == 0 || y % 32 == 0;
            const size_t i = size_t(y) * w + x;
            px[0][i] = grid ? 255 : x;
            px[1][i] = grid ? 255 : (y * 255) / (h - 1);
            px[2][i] = grid ? 255 : ((x + y) * 2) % 256;
        }
    MG3FileWriterOptions o;
    o.levels = 3;
    o.subblockSize = 32;
    o.colorTransform = 4;
    o.classicalMetadata = ClassicalMetadataWriter()
                              .f64Vector("IMAGE::XY_ORIGIN", {500001.0, 4649999.0})
                              .f64("IMAGE::X_RESOLUTION", 2.0)
                              .f64("IMAGE::Y_RESOLUTION", 2.0)
                              .bytes();
    return writeMG3File(px, w, h, o).bytes;
}

// Small MG3 files for the seeds: one in each plane layout, with both forms of plane header,
// raw planes and a colour transform.
// A small three-band MG3 file (19 x 13) written with these options.
std::vector<uint8_t> smallMG3(const MG3FileWriterOptions& o) {
    const uint32_t w = 19, h = 13;
    std::vector<std::vector<int64_t>> px(3, std::vector<int64_t>(size_t(w) * h));
    for (size_t b = 0; b < 3; ++b)
        for (size_t i = 0; i < px[b].size(); ++i) px[b][i] = int64_t((i * (7 + b)) % 251);
    return writeMG3File(px, w, h, o).bytes;
}

std::vector<uint8_t> smallMG3(uint8_t layout, bool wide, uint8_t transform, std::vector<int> rawPlanes) {
    MG3FileWriterOptions o;
    o.levels = 2;
    o.subblockSize = 8;
    o.colorTransform = transform;
    o.rawPlanes = std::move(rawPlanes);
    o.planes.layout = layout;
    o.planes.wide = wide;
    o.planes.ordering = layout == 0 ? 5 : 1;
    return smallMG3(o);
}

}  // namespace

TEST(SIDFixtureFiles, DISABLED_Write) {
    const char* dir = std::getenv("SARVO_SID_FIXTURE_DIR");
    ASSERT_NE(dir, nullptr) << "set SARVO_SID_FIXTURE_DIR";
    const std::string seeds = std::string(dir) + "/fuzz/corpus/fuzz_sid_reader/";
    writeFile(std::string(dir) + "/tests/data/demo/sample.sid", demoImage());

    writeFile(seeds + "mg3-interleaved", smallMG3(0, false, 1, {}));
    writeFile(seeds + "mg3-data-first-wide-transform4", smallMG3(2, true, 4, {24, 26, 28}));
    writeFile(seeds + "mg3-raster-block-transform10", smallMG3(3, false, 10, {30, 31}));
    {
        std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(24 * 16));
        for (size_t b = 0; b < 3; ++b)
            for (size_t i = 0; i < planes[b].size(); ++i) planes[b][i] = uint8_t((i * (3 + b)) % 256);
        MG2EncodeOptions o;
        o.levels = 2;
        o.blockSize = 8;
        o.tileWidth = 4;
        o.tileHeight = 4;
        writeFile(seeds + "mg2-coded-tiles", encodeMG2Image(planes, 24, 16, o).build().vector());
    }

    writeFile(seeds + "mg2-blocks", placedMG2File(40, 24, 3, 1000, 2000, 8));
    {
        MG2Writer w(33, 17, 2, 1);
        w.region = SCIRect{2, 1, 12, 7};
        w.levelOffset = 1;
        writeFile(seeds + "mg2-region", w.build().vector());
    }
    {
        MG3FileAssembler file;
        file.addPacket(MG3HeaderSpec::make(9, 0, 0, 0), std::vector<uint8_t>(5, 0xAB));
        file.addPacket(MG3HeaderSpec::make(7, 0, 0, 4), placedMG2File(40, 24, 3, 1000, 2000, 8));
        writeFile(seeds + "mg3-embedded-mg2", file.bytes());
    }
    {
        MG3FileAssembler file;
        file.addPacket(MG3HeaderSpec::make(7, 0, 0, 1), placedMG2File(40, 24, 2, 1000, 2000, 8));
        file.addPacket(MG3HeaderSpec::make(7, 0, 0, 2), placedMG2File(30, 16, 3, 1080, 1960, 8));
        writeFile(seeds + "mg3-two-embedded-mg2", file.bytes());
    }

    // For the decoder's fuzz target: a cropped colour image and a lossy one with data in its
    // residual subbands.
    const std::string decoderSeeds = std::string(dir) + "/fuzz/corpus/fuzz_mg3_decoder/";
    {
        MG3FileWriterOptions o;
        o.levels = 2;
        o.subblockSize = 4;
        o.colorTransform = 10;
        o.crop = MG3TestCrop{3, 2, 15, 11, 0};
        o.planes.layout = MG3PlanesetLayout::kDataFirst;
        o.planes.ordering = 1;
        writeFile(decoderSeeds + "cropped-data-first-ct10", smallMG3(o));
    }
    {
        // A window of the image at level 1 that reaches that level's odd right and bottom edges.
        MG3FileWriterOptions o;
        o.levels = 2;
        o.subblockSize = 4;
        o.crop = MG3TestCrop{2, 1, 9, 6, 1};
        writeFile(decoderSeeds + "crop-level-1-interleaved", smallMG3(o));
    }
    {
        MG3FileWriterOptions o;
        o.levels = 2;
        o.subblockSize = 6;
        o.residuals = true;
        o.lastPlane = 27;
        o.rawPlanes = {26, 27};
        o.planes.layout = MG3PlanesetLayout::kRasterBlock;
        o.planes.wide = true;
        writeFile(decoderSeeds + "lossy-residuals-raster-block-wide", smallMG3(o));
    }
}
