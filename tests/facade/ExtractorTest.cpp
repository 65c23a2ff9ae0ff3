/*
 * Checks how Extractor turns a ground rectangle and a magnification into a bitmap, and which
 * errors it reports for requests it refuses. The image is a generated pattern stage put straight
 * into the extractor, which the fixture does before each of its tests. Since a pixel's colour
 * follows from its position, a test works out by hand which pixels the rectangle covers and
 * compares the bitmap with the same pattern function. The last test concerns status data that all
 * extractors in the process share, so its result depends on the order in which extractors are made
 * and destroyed.
 */
#include "facade/Extractor.h"
#include "FacadeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/SCIGeoCoord.h"
#include "core/SCStatusStrings.h"
#include "support/PatternStage.h"

namespace SarvoCompressedImage {

// Puts a test stage into an extractor as if an open had made it.
struct ExtractorTestAccess {
    // Close() drops an earlier stage first, and the fresh band map keeps a band choice made for
    // that stage from carrying over to the new one. The caller hands the stage over: no test
    // releases it afterwards.
    static void attach(Extractor& e, SCIImageStage* stage, const char* path) {
        e.Close();
        e.m_bands = BandsMap();
        e.AttachReader(stage, path);
    }
};

}  // namespace SarvoCompressedImage

using namespace SarvoCompressedImage;

namespace {

// Band b of pixel (col, row) at magnification mag: a value that tells column, row and band
// apart in 8 bits for the 100 x 100 test image.
double testPattern(int64_t col, int64_t row, uint16_t band, double /*mag*/) {
    // Bands count from 0 here, while the facade counts from 1. In the 100 x 100 image columns and
    // rows stay below 100 and band 2 lies in 200 to 249, so a swapped band shows up; a fourth band
    // is the constant 153. The magnification is ignored, so a reduced level holds values by its
    // own column and row, not by those of the full image.
    switch (band) {
        case 0: return static_cast<double>(col);
        case 1: return static_cast<double>(row);
        case 2: return static_cast<double>(200 + (col + row) % 50);
        default: return static_cast<double>(150 + band);
    }
}

// A 100 x 100 image at (1000, 2000) with 1 x -1 pixels, magnifications 1/4 to 1.
PatternStage* makeImage(uint16_t bands = 3, SCIDataType type = SCI_DATATYPE_UINT8) {
    PatternStageConfig config;
    config.width = 100;
    config.height = 100;
    config.numBands = bands;
    config.colorSpace = bands == 3 ? SCI_COLORSPACE_RGB
                        : bands == 4 ? SCI_COLORSPACE_GENERIC4 : SCI_COLORSPACE_MULTISPECTRAL;
    config.dataType = type;
    config.minMagnification = 0.25;
    config.maxMagnification = 1.0;
    // With seven rows to a strip even a ten-row extraction spans more than one strip.
    config.stripHeight = 7;
    config.pattern = testPattern;
    PatternStage* stage = PatternStage::create(config);
    // Column c lies at x = 1000 + c and row r at y = 2000 - r, so ground point (1010, 1990) is
    // pixel (10, 10).
    SCIGeoCoord geo(1000, 2000, 1, -1, 0, 0, nullptr);
    EXPECT_EQ(stage->setGeoCoord(geo), 0u);
    return stage;
}

class ExtractorTest : public ::testing::Test {
protected:
    void SetUp() override { ExtractorTestAccess::attach(ex, makeImage(), "test.img"); }
    Extractor ex;
};

// The colour of bitmap pixel (x, y) when it shows image pixel (col, row) at magnification mag.
Bitmap::Color imageColor(int64_t col, int64_t row) {
    // Takes the position in the level that was read, not in the full image; the 1 passed as
    // magnification has no effect on the pattern.
    return Bitmap::Color{uint8_t(testPattern(col, row, 0, 1)), uint8_t(testPattern(col, row, 1, 1)),
                         uint8_t(testPattern(col, row, 2, 1))};
}

}  // namespace

TEST_F(ExtractorTest, PropertiesComeFromTheImage) {
    EXPECT_FALSE(ex.IsEmpty());
    EXPECT_EQ(ex.Width(), 100);
    EXPECT_EQ(ex.Height(), 100);
    EXPECT_EQ(ex.XUL(), 1000);
    EXPECT_EQ(ex.YUL(), 2000);
    EXPECT_EQ(ex.XRes(), 1);
    EXPECT_EQ(ex.YRes(), -1);
    EXPECT_EQ(ex.MinMagnification(), 0.25);
    EXPECT_EQ(ex.MaxMagnification(), 1.0);
    EXPECT_EQ(ex.BandsCount(), 3);
    EXPECT_EQ(ex.FullPath(), "test.img");
}

TEST_F(ExtractorTest, FullResolutionRectangle) {
    // Both corners are pixel centres and belong to the request: 1010 to 1019 is a distance of 9
    // pixels, hence 10 columns, starting at column 10.
    ex.Extract(1010, 1990, 1019, 1981, 1);
    const Bitmap& bmp = *ex.Bitmap();
    ASSERT_EQ(bmp.Width(), 10);
    ASSERT_EQ(bmp.Height(), 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(bmp.GetPixel(x, y), imageColor(10 + x, 10 + y));
}

TEST_F(ExtractorTest, HalfMagnificationGivesTheTruncatedSize) {
    // A 5.5 x 5.5 request: a 5 x 5 bitmap from the scene (5, 5, 5, 5) at 0.5.
    ex.Extract(1010, 1990, 1019, 1981, 0.5);
    const Bitmap& bmp = *ex.Bitmap();
    // The distance of 9 pixels is scaled before the corner pixel is added: 9 * 0.5 + 1 = 5.5, cut
    // to 5. The start scales likewise, 10 * 0.5 = 5.
    ASSERT_EQ(bmp.Width(), 5);
    ASSERT_EQ(bmp.Height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) ASSERT_EQ(bmp.GetPixel(x, y), imageColor(5 + x, 5 + y));
}

TEST_F(ExtractorTest, RectangleHalfOutsideIsBlackOutsideTheImage) {
    // The upper-left corner is pixel (-10, -10), so the first ten columns and rows of the bitmap
    // have no image behind them. The bitmap keeps the full requested size rather than shrinking to
    // the overlap.
    ex.Extract(990, 2010, 1009, 1991, 1);
    const Bitmap& bmp = *ex.Bitmap();
    ASSERT_EQ(bmp.Width(), 20);
    ASSERT_EQ(bmp.Height(), 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            if (x >= 10 && y >= 10)
                ASSERT_EQ(bmp.GetPixel(x, y), imageColor(x - 10, y - 10));
            else
                ASSERT_EQ(bmp.GetPixel(x, y), (Bitmap::Color{0, 0, 0}));
        }
    }
}

// A 101 x 101 image that has 50 x 50 pixels at magnification 0.5, one fewer than 101 x 0.5
// rounds up to, as a JPEG 2000 codestream at origin (1, 1) has at its first reduced level.
class FewerPixelsAtHalfStage : public PatternStage {
public:
    static FewerPixelsAtHalfStage* create() {
        PatternStageConfig config;
        config.width = 101;
        config.height = 101;
        config.minMagnification = 0.5;
        config.pattern = testPattern;
        return new FewerPixelsAtHalfStage(config);
    }
    SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const override {
        const SCStatus status = PatternStage::getDimsAtMag(mag, width, height);
        if (status == 0 && mag == 0.5) width = height = 50;
        return status;
    }

private:
    using PatternStage::PatternStage;
};

TEST_F(ExtractorTest, RectangleToTheEdgeOfAReaderWithFewerPixelsAtTheMagnification) {
    FewerPixelsAtHalfStage* stage = FewerPixelsAtHalfStage::create();
    ASSERT_EQ(stage->setGeoCoord(SCIGeoCoord(1000, 2000, 1, -1, 0, 0, nullptr)), 0u);
    ExtractorTestAccess::attach(ex, stage, "odd.img");
    // From image pixel (1, 1) to the last one: 50.5 x 50.5 at 0.5, a 50 x 50 bitmap. The
    // reader has level pixels 0 to 49 only, so bitmap column and row 49 lie beyond it.
    ex.Extract(1001, 1999, 1100, 1900, 0.5);
    const Bitmap& bmp = *ex.Bitmap();
    ASSERT_EQ(bmp.Width(), 50);
    ASSERT_EQ(bmp.Height(), 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The start 1 * 0.5 = 0.5 is rounded up to level pixel 1, so bitmap column x shows
            // level column 1 + x: 48 shows 49, the last one, and 49 would need 50.
            if (x < 49 && y < 49)
                ASSERT_EQ(bmp.GetPixel(x, y), imageColor(1 + x, 1 + y));
            else
                ASSERT_EQ(bmp.GetPixel(x, y), (Bitmap::Color{0, 0, 0}));
        }
}

TEST_F(ExtractorTest, OnePixelWideAndTallRectangles) {
    // Equal x corners are a valid request for one column: 0 * 1 + 1 = 1, so a zero distance is not
    // refused as empty or swapped.
    ex.Extract(1020, 1990, 1020, 1981, 1);
    EXPECT_EQ(ex.Bitmap()->Width(), 1);
    EXPECT_EQ(ex.Bitmap()->Height(), 10);
    EXPECT_EQ(ex.Bitmap()->GetPixel(0, 3), imageColor(20, 13));
    ex.Extract(1010, 1950, 1019, 1950, 1);
    EXPECT_EQ(ex.Bitmap()->Width(), 10);
    EXPECT_EQ(ex.Bitmap()->Height(), 1);
    EXPECT_EQ(ex.Bitmap()->GetPixel(4, 0), imageColor(14, 50));
}

TEST_F(ExtractorTest, BitmapIsReusedWhileTheSizeStays) {
    ex.Extract(1010, 1990, 1019, 1981, 1);
    auto first = ex.Bitmap();
    ex.Extract(1030, 1970, 1039, 1961, 1);
    EXPECT_EQ(ex.Bitmap(), first);
    EXPECT_EQ(ex.Bitmap()->GetPixel(0, 0), imageColor(30, 30));
    ex.Extract(1030, 1970, 1040, 1961, 1);
    EXPECT_NE(ex.Bitmap(), first);
    EXPECT_EQ(ex.Bitmap()->Width(), 11);
}

TEST_F(ExtractorTest, ArgumentAndStateErrors) {
    const struct {
        const char* name;
        double ulx, uly, lrx, lry, mag;
        std::string message;
    } cases[] = {
        {"corners swapped in x", 1019, 1990, 1010, 1981, 1, "Invalid argument"},
        {"corners swapped in y on a north-up image", 1010, 1981, 1019, 1990, 1, "Invalid argument"},
        {"magnification above the range", 1010, 1990, 1019, 1981, 2,
         getLastStatusString(50015)},
        {"magnification below the range", 1010, 1990, 1019, 1981, 0.125,
         getLastStatusString(50015)},
        {"rectangle wholly outside", 3000, 1000, 3010, 990, 1, getLastStatusString(50013)},
        {"rectangle left of the image", 800, 1990, 810, 1981, 1, getLastStatusString(50013)},
        {"size is not a number", 1010, 1990, std::nan(""), 1981, 1, "Invalid argument"},
        {"size beyond 32 bits", 1010, 1990, 1e12, 1981, 1, "Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run on one extractor, so a refused request must leave the image attached;
        // otherwise the next case would report that no image is loaded.
        EXPECT_EQ(extractorMessageOf([&] { ex.Extract(c.ulx, c.uly, c.lrx, c.lry, c.mag); }), c.message);
    }
    ex.Close();
    EXPECT_TRUE(ex.IsEmpty());
    EXPECT_EQ(ex.Width(), 100);  // the properties stay after closing
    EXPECT_EQ(extractorMessageOf([&] { ex.Extract(1010, 1990, 1019, 1981, 1); }), "No image loaded");
}

TEST_F(ExtractorTest, DisplayTypeSetsTheBandPresets) {
    // Setting the preset does not compare it with the image: band 4 is accepted here for a
    // three-band image and refused at the extraction further down.
    ex.DisplayType(DisplayTypeEnum::NIRRed);
    EXPECT_EQ(ex.DisplayType(), DisplayTypeEnum::NIRRed);
    EXPECT_EQ(ex.Bands().Red(), 4);
    EXPECT_EQ(ex.Bands().Green(), 2);
    EXPECT_EQ(ex.Bands().Blue(), 3);
    // An unsupported value is refused without changing the state, so the type read back next is
    // still the earlier one.
    EXPECT_EQ(extractorMessageOf([&] { ex.DisplayType(static_cast<DisplayTypeEnum>(2)); }),
              "Invalid argument");
    EXPECT_EQ(ex.DisplayType(), DisplayTypeEnum::NIRRed);
    // Band 4 of a three-band image.
    EXPECT_EQ(extractorMessageOf([&] { ex.Extract(1010, 1990, 1019, 1981, 1); }),
              getLastStatusString(50231));
    ex.DisplayType(DisplayTypeEnum::TrueColor);
    EXPECT_EQ(ex.Bands().Red(), 1);
}

TEST(Extractor, BandChoiceOnAFourBandImage) {
    Extractor ex;
    ExtractorTestAccess::attach(ex, makeImage(4), "four.img");
    ex.DisplayType(DisplayTypeEnum::NIRRed);
    ex.Extract(1010, 1990, 1011, 1990, 1);
    // Pixel (1, 0) shows image pixel (11, 10). Red is band 4, the constant 153; green is band 2,
    // the row 10; blue is band 3, 200 + 21 % 50 = 221.
    EXPECT_EQ(ex.Bitmap()->GetPixel(1, 0), (Bitmap::Color{153, 10, uint8_t(200 + 21 % 50)}));
    ex.Bands().Red(5);
    EXPECT_EQ(extractorMessageOf([&] { ex.Extract(1010, 1990, 1011, 1990, 1); }),
              std::string("illegal band number [50231]"));
    ex.Bands().Red(0);
    EXPECT_EQ(extractorMessageOf([&] { ex.Extract(1010, 1990, 1011, 1990, 1); }),
              std::string("illegal band number [50231]"));
    // The lowest int has no zero-based number; it is illegal like 0, not an overflow.
    ex.Bands().Red(std::numeric_limits<int32_t>::min());
    EXPECT_EQ(extractorMessageOf([&] { ex.Extract(1010, 1990, 1011, 1990, 1); }),
              std::string("illegal band number [50231]"));
}

TEST(Extractor, SixteenBitImagesCannotBeExtracted) {
    Extractor ex;
    ExtractorTestAccess::attach(ex, makeImage(3, SCI_DATATYPE_UINT16), "deep.img");
    // The stage attaches without complaint; the data type is refused at the extraction.
    EXPECT_EQ(extractorMessageOf([&] { ex.Extract(1010, 1990, 1019, 1981, 1); }),
              std::string("impedance mismatch - datatype [50016]"));
}

TEST(Extractor, DisposeFreesTheStatusDataOnceOnly) {
    auto first = std::make_unique<Extractor>();
    first->Dispose();
    EXPECT_FALSE(isStatusDataInitialized());
    auto second = std::make_unique<Extractor>();
    EXPECT_TRUE(isStatusDataInitialized());
    // The disposed extractor's destructor must leave the status data of the newer one alone.
    first.reset();
    EXPECT_TRUE(isStatusDataInitialized());
    // Disposing any extractor frees the process-wide status data, also one shared by others.
    auto third = std::make_unique<Extractor>();
    // Destroying the third extractor counts as disposing it, so the status data goes although the
    // second is still alive.
    third.reset();
    EXPECT_FALSE(isStatusDataInitialized());
    second.reset();
    EXPECT_FALSE(isStatusDataInitialized());
}
