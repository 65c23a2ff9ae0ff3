// Opening SID files through the facade: the failures a caller sees and what they leave.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "facade/Extractor.h"
#include "support/MG2ImageEncoder.h"
#include "support/MG3FileWriter.h"
#include "support/MG3PacketWriter.h"
#include "support/SIDTestFiles.h"
#include "FacadeTestSupport.h"

using namespace SarvoCompressedImage;

namespace {

std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

using Planes = std::vector<std::vector<int64_t>>;

// Pixels of the bitmap that differ from expected(x, y, k) for k 0 red, 1 green, 2 blue.
int countMismatches(const Bitmap& bmp, const std::function<int64_t(int, int, int)>& expected) {
    int bad = 0;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) {
            const Bitmap::Color c = bmp.GetPixel(x, y);
            const int64_t got[3] = {c.R, c.G, c.B};
            for (int k = 0; k < 3; ++k)
                if (got[k] != expected(x, y, k)) ++bad;
        }
    return bad;
}

}  // namespace

TEST(ExtractorSID, MissingFileNamesThePathAndLeavesTheExtractorEmpty) {
    Extractor ex;
    const std::string path = ::testing::TempDir() + "/no-such-image.sid";
    std::remove(path.c_str());
    EXPECT_EQ(extractorMessageOf([&] { ex.OpenSID(path); }), "can't open file: " + path + " [50613]");
    EXPECT_TRUE(ex.IsEmpty());
    EXPECT_EQ(extractorMessageOf([&] { ex.Extract(0, 1, 1, 0, 1); }), "No image loaded");
}

TEST(ExtractorSID, NullOrEmptyPathIsRefused) {
    Extractor ex;
    EXPECT_EQ(extractorMessageOf([&] { ex.OpenSID(static_cast<const char*>(nullptr)); }),
              "Empty or null parameter");
    EXPECT_EQ(extractorMessageOf([&] { ex.OpenSID(""); }), "Empty or null parameter");
    EXPECT_TRUE(ex.IsEmpty());
}

TEST(ExtractorSID, FilesThatAreNoSIDFilesAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty.sid", {}},
        {"short.sid", {'m', 's', 'i', 'd', 1, 1}},
        {"jp2-signature.sid", {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10}},
        {"version0.sid", {'m', 's', 'i', 'd', 0, 1, 0, 0, 0, 0, 0, 0}},
        {"version9.sid", {'m', 's', 'i', 'd', 9, 0, 0, 0, 0, 0, 0, 0}},
    };
    Extractor ex;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTemp(c.name, c.bytes);
        EXPECT_EQ(extractorMessageOf([&] { ex.OpenSID(path); }), "invalid sid file format [50607]");
        EXPECT_TRUE(ex.IsEmpty());
        std::remove(path.c_str());
    }
}

// An MG3 image of four bands, 100 x 60 pixels of 2 m, lossless: its properties, true colour and
// near-infrared extractions at whole levels equal the source and the writer's reduced images,
// and a magnification between levels shows the pixels of the level it decodes at, with the
// bitmap beyond them black.
TEST(ExtractorSID, MG3ImageExtractsItsPixelsAtEveryLevel) {
    const uint32_t w = 100, h = 60;
    const Planes px = sidGridPixels(w, h, 4);
    MG3FileWriterOptions o;
    o.levels = 3;
    o.subblockSize = 16;
    o.imageRecord = mg3GeoRecord(500000, 4650000, 2, -2);
    const MG3WrittenFile file = writeMG3File(px, w, h, o);
    const std::string path = writeTemp("four-bands.sid", file.bytes);

    Extractor ex;
    ex.OpenSID(path);
    EXPECT_EQ(ex.Width(), 100);
    EXPECT_EQ(ex.Height(), 60);
    EXPECT_EQ(ex.BandsCount(), 4);
    EXPECT_EQ(ex.XUL(), 500000);
    EXPECT_EQ(ex.YUL(), 4650000);
    EXPECT_EQ(ex.XRes(), 2);
    EXPECT_EQ(ex.YRes(), -2);
    EXPECT_EQ(ex.MinMagnification(), 0.125);
    EXPECT_EQ(ex.MaxMagnification(), 1048576);
    EXPECT_EQ(ex.FullPath(), path);

    struct Display {
        DisplayTypeEnum type;
        int bands[3];
    };
    for (const Display& d : {Display{DisplayTypeEnum::TrueColor, {1, 2, 3}}, Display{DisplayTypeEnum::NIRRed, {4, 2, 3}}}) {
        ex.DisplayType(d.type);
        for (int level : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "bands " << d.bands[0] << " level " << level);
            uint32_t lw = 0, lh = 0;
            const Planes want = file.expectedAt(level, lw, lh);
            extractPixels(ex, 0, 0, int(lw), int(lh), std::ldexp(1.0, -level));
            ASSERT_EQ(ex.Bitmap()->Width(), int(lw));
            ASSERT_EQ(ex.Bitmap()->Height(), int(lh));
            EXPECT_EQ(countMismatches(*ex.Bitmap(), [&](int x, int y, int k) {
                          return want[size_t(d.bands[k] - 1)][size_t(y) * lw + size_t(x)];
                      }), 0);
            if (level == 0) {
                EXPECT_EQ(countMismatches(*ex.Bitmap(), [&](int x, int y, int k) {
                              return px[size_t(d.bands[k] - 1)][size_t(y) * w + size_t(x)];
                          }), 0);
            }
        }
    }

    // At 0.3 the image decodes at level 2: 25 x 15 pixels, where the request covers 0.3 of the
    // image, 30.7 x 18.7 pixels (a bitmap of 30 x 18). The bitmap holds the level-2 pixels from
    // its upper left and is black past them.
    ex.DisplayType(DisplayTypeEnum::TrueColor);
    ex.Extract(ex.XUL(), ex.YUL(), ex.XUL() + 99 * 2, ex.YUL() - 59 * 2, 0.3);
    uint32_t lw = 0, lh = 0;
    const Planes level2 = file.expectedAt(2, lw, lh);
    ASSERT_EQ(lw, 25u);
    ASSERT_EQ(lh, 15u);
    const Bitmap& bmp = *ex.Bitmap();
    ASSERT_EQ(bmp.Width(), 30);
    ASSERT_EQ(bmp.Height(), 18);
    EXPECT_EQ(countMismatches(bmp, [&](int x, int y, int k) -> int64_t {
                  return x < 25 && y < 15 ? level2[size_t(k)][size_t(y) * 25 + size_t(x)] : 0;
              }), 0);
    std::remove(path.c_str());
}

// A plain MG2 file and an MG3 file that joins an MG3 image with an embedded MG2 image: the
// extracted pixels are the sources', the later image on top where they meet.
TEST(ExtractorSID, MG2ImagesAloneAndInAMosaicWithAnMG3Image) {
    const uint32_t w2 = 48, h2 = 32;
    const Planes src2 = sidGridPixels(w2, h2, 3);
    std::vector<std::vector<uint8_t>> planes2;
    for (const auto& band : src2) planes2.emplace_back(band.begin(), band.end());
    MG2EncodeOptions mg2Options;
    mg2Options.levels = 2;
    MG2Writer mg2 = encodeMG2Image(planes2, w2, h2, mg2Options);
    mg2.metadata = placementMetadata(1000, 2000, 1);
    const std::vector<uint8_t> mg2Bytes = mg2.build().vector();

    Extractor ex;
    const std::string plain = writeTemp("plain-mg2.sid", mg2Bytes);
    ex.OpenSID(plain);
    EXPECT_EQ(ex.Width(), 48);
    EXPECT_EQ(ex.BandsCount(), 3);
    EXPECT_EQ(ex.XUL(), 1000);
    EXPECT_EQ(ex.MinMagnification(), 0.25);
    extractPixels(ex, 0, 0, int(w2), int(h2), 1.0);
    EXPECT_EQ(countMismatches(*ex.Bitmap(), [&](int x, int y, int k) { return src2[size_t(k)][size_t(y) * w2 + size_t(x)]; }), 0);
    // A failed open empties the extractor and keeps the properties of the image opened last.
    ex.DisplayType(DisplayTypeEnum::NIRRed);
    std::remove(plain.c_str());
    EXPECT_EQ(extractorMessageOf([&] { ex.OpenSID(plain); }), "can't open file: " + plain + " [50613]");
    EXPECT_TRUE(ex.IsEmpty());
    EXPECT_EQ(ex.Width(), 48);
    EXPECT_EQ(ex.FullPath(), plain);
    EXPECT_EQ(ex.Bands().Red(), 1);  // every open attempt resets the bands

    // The MG3 image (40 x 24) comes first, its upper left at (1030, 1992); the embedded MG2
    // image (48 x 32 at (1000, 2000)) is drawn over it. Together they cover 1000..1069 x
    // 1969..2000 on the ground, 70 x 32 pixels; the corner that neither covers is black.
    const uint32_t w3 = 40, h3 = 24;
    Planes src3 = sidGridPixels(w3, h3, 3);
    for (auto& band : src3)
        for (auto& v : band) v = 270 - v;
    MG3FileWriterOptions o;
    o.imageRecord = mg3GeoRecord(1030, 2000 - 8, 1, -1);
    o.colorTransform = 4;
    MG3FileAssembler mosaic;
    const MG3WrittenFile mg3 = writeMG3File(src3, w3, h3, o);
    std::vector<uint8_t> bytes = mg3.bytes;
    mosaic.addPacket(MG3HeaderSpec::make(7, 0, 0, 2), mg2Bytes);
    bytes.insert(bytes.end(), mosaic.bytes().begin() + 8, mosaic.bytes().end());
    const std::string joined = writeTemp("mixed-mosaic.sid", bytes);
    ex.OpenSID(joined);
    ASSERT_EQ(ex.Width(), 70);
    ASSERT_EQ(ex.Height(), 32);
    EXPECT_EQ(ex.XUL(), 1000);
    EXPECT_EQ(ex.YUL(), 2000);
    extractPixels(ex, 0, 0, 70, 32, 1.0);
    EXPECT_EQ(countMismatches(*ex.Bitmap(), [&](int x, int y, int k) -> int64_t {
                  if (x < int(w2)) return src2[size_t(k)][size_t(y) * w2 + size_t(x)];
                  if (y >= 8) return src3[size_t(k)][size_t(y - 8) * w3 + size_t(x - 30)];
                  return 0;
              }), 0);
    std::remove(joined.c_str());
}
