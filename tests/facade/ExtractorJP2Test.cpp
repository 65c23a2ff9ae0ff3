// The facade over real JPEG 2000 files written by GDAL, compared with GDAL's and OpenJPEG's own
// decoding of the same windows (fixtures from scripts/make-facade-fixtures.sh).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "facade/Extractor.h"
#include "FacadeTestSupport.h"
#include "support/TestTimeout.h"

using namespace SarvoCompressedImage;

namespace {

std::string fixture(const std::string& name) {
    return std::string(SARVO_TEST_DATA_DIR) + "/facade/" + name;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct GeoInfo {
    double gt[6];
    int width, height, bands;
};

GeoInfo readGeo(const std::string& name) {
    GeoInfo g{};
    std::ifstream in(fixture(name + ".geo"));
    for (double& v : g.gt) in >> v;
    in >> g.width >> g.height >> g.bands;
    return g;
}

// Counts bitmap pixels that differ from the band-sequential reference: reference band b of
// pixel (x, y) sits at b * refW * refH + (refY0 + y) * refW + refX0 + x.
int countMismatches(const Bitmap& bmp, const std::vector<uint8_t>& ref, int refW, int refH,
                    int refX0, int refY0, const int bands[3]) {
    int bad = 0;
    for (int y = 0; y < bmp.Height(); ++y) {
        for (int x = 0; x < bmp.Width(); ++x) {
            const Bitmap::Color c = bmp.GetPixel(x, y);
            const uint8_t got[3] = {c.R, c.G, c.B};
            for (int k = 0; k < 3; ++k) {
                const size_t at = size_t(bands[k] - 1) * refW * refH +
                                  size_t(refY0 + y) * refW + size_t(refX0 + x);
                if (got[k] != ref.at(at)) ++bad;
            }
        }
    }
    return bad;
}

}  // namespace

TEST(ExtractorJP2, PropertiesAgreeWithGdalinfo) {
    for (const char* name : {"rgb", "four"}) {
        SCOPED_TRACE(name);
        const GeoInfo g = readGeo(name);
        Extractor ex;
        ex.OpenJP2(fixture(std::string(name) + ".jp2"));
        EXPECT_FALSE(ex.IsEmpty());
        EXPECT_EQ(ex.Width(), g.width);
        EXPECT_EQ(ex.Height(), g.height);
        EXPECT_EQ(ex.BandsCount(), g.bands);
        // The position is that of the upper-left pixel's centre.
        EXPECT_DOUBLE_EQ(ex.XUL(), g.gt[0] + g.gt[1] / 2);
        EXPECT_DOUBLE_EQ(ex.YUL(), g.gt[3] + g.gt[5] / 2);
        EXPECT_DOUBLE_EQ(ex.XRes(), g.gt[1]);
        EXPECT_DOUBLE_EQ(ex.YRes(), g.gt[5]);
        EXPECT_EQ(ex.MinMagnification(), 0.25);  // three resolutions
        EXPECT_EQ(ex.MaxMagnification(), 1.0);
        EXPECT_EQ(ex.FullPath(), fixture(std::string(name) + ".jp2"));
    }
}

TEST(ExtractorJP2, FullResolutionWindowEqualsGdal) {
    const struct {
        const char* name;
        int bands[3];
        DisplayTypeEnum display;
    } cases[] = {
        {"rgb", {1, 2, 3}, DisplayTypeEnum::TrueColor},
        {"four", {1, 2, 3}, DisplayTypeEnum::TrueColor},
        {"four", {4, 2, 3}, DisplayTypeEnum::NIRRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " bands " << c.bands[0]);
        const std::vector<uint8_t> ref = readBytes(fixture(std::string(c.name) + ".win.raw"));
        Extractor ex;
        ex.OpenJP2(fixture(std::string(c.name) + ".jp2"));
        ex.DisplayType(c.display);
        extractPixels(ex, 13, 7, 30, 20, 1.0);
        ASSERT_EQ(ex.Bitmap()->Width(), 30);
        ASSERT_EQ(ex.Bitmap()->Height(), 20);
        EXPECT_EQ(countMismatches(*ex.Bitmap(), ref, 30, 20, 0, 0, c.bands), 0);
    }
}

TEST(ExtractorJP2, HalfMagnificationEqualsTheReducedDecode) {
    for (const char* name : {"rgb", "four"}) {
        SCOPED_TRACE(name);
        const GeoInfo g = readGeo(name);
        const int rw = (g.width + 1) / 2, rh = (g.height + 1) / 2;
        const std::vector<uint8_t> ref = readBytes(fixture(std::string(name) + ".r1.raw"));
        ASSERT_EQ(ref.size(), size_t(rw) * rh * g.bands);
        Extractor ex;
        ex.OpenJP2(fixture(std::string(name) + ".jp2"));
        const int bands[3] = {1, 2, 3};
        for (const auto& win : {std::vector<int>{3, 2, 20, 15}, std::vector<int>{0, 0, 11, 9},
                                std::vector<int>{rw - 9, rh - 7, 8, 6}}) {
            SCOPED_TRACE(testing::Message() << win[0] << "," << win[1]);
            extractPixels(ex, win[0], win[1], win[2], win[3], 0.5);
            ASSERT_EQ(ex.Bitmap()->Width(), win[2]);
            ASSERT_EQ(ex.Bitmap()->Height(), win[3]);
            EXPECT_EQ(countMismatches(*ex.Bitmap(), ref, rw, rh, win[0], win[1], bands), 0);
        }
    }
}

// An odd-sized image of several tiles has ceil(side / 2^N) pixels at level N, one more than
// side x 2^-N rounds down to: the whole image, windows on its right and bottom edges and a
// rectangle beyond them hold exactly what OpenJPEG decodes at that level, up to the last
// column and row, and only the part beyond the image is black.
TEST(ExtractorJP2, EveryReducedLevelOfAnOddTiledImageReachesItsLastColumnAndRow) {
    const GeoInfo g = readGeo("tiled");
    ASSERT_EQ(g.width % 2, 1);
    ASSERT_EQ(g.height % 2, 1);
    Extractor ex;
    ex.OpenJP2(fixture("tiled.jp2"));
    ASSERT_EQ(ex.MinMagnification(), 0.125);
    const int bands[3] = {1, 2, 3};
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        const double mag = 1.0 / (1 << level);
        const int rw = (g.width + (1 << level) - 1) >> level;
        const int rh = (g.height + (1 << level) - 1) >> level;
        const std::vector<uint8_t> ref =
            readBytes(fixture("tiled.r" + std::to_string(level) + ".raw"));
        ASSERT_EQ(ref.size(), size_t(rw) * rh * g.bands);

        for (const auto& win : {std::vector<int>{0, 0, rw, rh}, std::vector<int>{rw - 7, 2, 7, 5},
                                std::vector<int>{1, rh - 4, 6, 4},
                                std::vector<int>{rw - 5, rh - 3, 5, 3}}) {
            SCOPED_TRACE(testing::Message() << "window " << win[0] << "," << win[1] << " "
                                            << win[2] << "x" << win[3]);
            extractPixels(ex, win[0], win[1], win[2], win[3], mag);
            ASSERT_EQ(ex.Bitmap()->Width(), win[2]);
            ASSERT_EQ(ex.Bitmap()->Height(), win[3]);
            EXPECT_EQ(countMismatches(*ex.Bitmap(), ref, rw, rh, win[0], win[1], bands), 0);
        }

        // From four columns and three rows before the last ones to well beyond them.
        extractPixels(ex, rw - 4, rh - 3, 10, 8, mag);
        const Bitmap& bmp = *ex.Bitmap();
        ASSERT_EQ(bmp.Width(), 10);
        ASSERT_EQ(bmp.Height(), 8);
        int bad = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) {
                const Bitmap::Color c = bmp.GetPixel(x, y);
                const uint8_t got[3] = {c.R, c.G, c.B};
                for (int k = 0; k < 3; ++k) {
                    const bool inside = x < 4 && y < 3;
                    const size_t at = size_t(k) * rw * rh + size_t(rh - 3 + y) * rw + size_t(rw - 4 + x);
                    if (got[k] != (inside ? ref.at(at) : 0)) ++bad;
                }
            }
        }
        EXPECT_EQ(bad, 0);
    }
}

TEST(ExtractorJP2, FailedOpensLeaveTheExtractorEmpty) {
    Extractor ex;
    ex.OpenJP2(fixture("rgb.jp2"));
    ex.DisplayType(DisplayTypeEnum::NIRRed);

    EXPECT_EQ(extractorMessageOf([&] { ex.OpenJP2(static_cast<const char*>(nullptr)); }),
              "Empty or null parameter");
    EXPECT_EQ(extractorMessageOf([&] { ex.OpenJP2(""); }), "Empty or null parameter");
    EXPECT_FALSE(ex.IsEmpty());  // the open image stays open
    EXPECT_EQ(ex.Bands().Red(), 4);

    EXPECT_EQ(extractorMessageOf([&] { ex.OpenJP2(fixture("missing.jp2")); }),
              "JP2: file not found [50950]");
    EXPECT_TRUE(ex.IsEmpty());
    EXPECT_EQ(ex.Bands().Red(), 1);  // every open attempt resets the bands
    EXPECT_EQ(ex.DisplayType(), DisplayTypeEnum::NIRRed);
    EXPECT_EQ(ex.Width(), 77);  // the properties of the image opened last
    EXPECT_EQ(ex.FullPath(), fixture("rgb.jp2"));
    EXPECT_EQ(extractorMessageOf([&] { ex.Extract(0, 1, 1, 0, 1); }), "No image loaded");

    // A file that is no JPEG 2000 at all, then a valid one opened after the failure.
    const std::string notJ2K = ::testing::TempDir() + "/not-jpeg2000.jp2";
    std::ofstream(notJ2K) << "just some text that is not an image";
    EXPECT_NE(extractorMessageOf([&] { ex.OpenJP2(notJ2K); }).find("[5095"), std::string::npos);
    EXPECT_TRUE(ex.IsEmpty());
    std::remove(notJ2K.c_str());

    ex.OpenJP2(fixture("four.jp2"));
    EXPECT_FALSE(ex.IsEmpty());
    EXPECT_EQ(ex.Width(), 61);
    EXPECT_EQ(ex.BandsCount(), 4);
}

TEST(ExtractorJP2, ReopeningClosesTheOpenImage) {
    Extractor ex;
    ex.OpenJP2(fixture("rgb.jp2"));
    extractPixels(ex, 0, 0, 10, 10, 1.0);
    ex.OpenJP2(fixture("four.jp2"));
    extractPixels(ex, 0, 0, 10, 10, 1.0);
    EXPECT_EQ(ex.Bitmap()->Width(), 10);
    ex.Close();
    EXPECT_TRUE(ex.IsEmpty());
    ex.Close();  // closing twice is harmless
}

// A path that names a FIFO without a writer, a directory or a device is refused at once, as
// the image and as the world file beside it; the regular world file of the same name is read.
TEST(ExtractorJP2, SpecialFilesAreRefusedAtOnceAsImageAndAsWorldFile) {
    ScopedTestTimeout timeout(20);
    std::string dir = ::testing::TempDir() + "/special-XXXXXX";
    ASSERT_NE(::mkdtemp(&dir[0]), nullptr);
    const std::string fifo = dir + "/fifo.jp2";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir + "/folder.jp2";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    for (const std::string& image : {fifo, folder, std::string("/dev/null")}) {
        SCOPED_TRACE(image);
        Extractor ex;
        EXPECT_EQ(extractorMessageOf([&] { ex.OpenJP2(image); }), "JP2: error reading file [50951]");
        EXPECT_TRUE(ex.IsEmpty());
    }

    const std::vector<uint8_t> bytes = readBytes(fixture("rgb.jp2"));
    const std::string image = dir + "/rgb.jp2";
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 std::streamsize(bytes.size()));
    const std::string world = dir + "/rgb.j2w";
    const GeoInfo g = readGeo("rgb");
    const std::function<void()> makeWorld[] = {
        [&] { ASSERT_EQ(::mkfifo(world.c_str(), 0600), 0); },
        [&] { ASSERT_EQ(::mkdir(world.c_str(), 0700), 0); },
        [&] { ASSERT_EQ(::symlink("/dev/null", world.c_str()), 0); },
    };
    for (const auto& make : makeWorld) {
        make();
        Extractor ex;
        ex.OpenJP2(image);
        EXPECT_DOUBLE_EQ(ex.XRes(), g.gt[1]) << "the position of the image's own boxes";
        EXPECT_DOUBLE_EQ(ex.XUL(), g.gt[0] + g.gt[1] / 2);
        ASSERT_EQ(::remove(world.c_str()), 0);
    }

    std::ofstream(world) << "2\n0\n0\n-2\n1000\n5000\n";
    Extractor ex;
    ex.OpenJP2(image);
    EXPECT_DOUBLE_EQ(ex.XRes(), 2.0);
    EXPECT_DOUBLE_EQ(ex.XUL(), 1000.0);

    for (const std::string& path : {world, image, fifo, folder, dir}) ::remove(path.c_str());
}
