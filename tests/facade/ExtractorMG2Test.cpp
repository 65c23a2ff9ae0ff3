// An MG2 file through the facade, as a caller uses it: open by path, the properties from its
// header and metadata, and extracts of ground rectangles at full and reduced resolution that
// equal the encoded pixels (exact at the encoder's fine step).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "facade/Extractor.h"
#include "support/MG2ImageEncoder.h"
#include "support/SIDTestFiles.h"
#include "FacadeTestSupport.h"

using namespace SarvoCompressedImage;

namespace {

constexpr uint32_t W = 45, H = 30;

std::vector<std::vector<uint8_t>> pattern()
{
    std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(size_t(W) * H));
    for (uint32_t b = 0; b < 3; ++b)
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                planes[b][size_t(y) * W + x] = uint8_t(40 + b * 60 + (x * 3 + y * 2) % 90);
    return planes;
}

std::string writeMG2(const std::string& name)
{
    MG2EncodeOptions options;
    options.levels = 2;
    options.blockSize = 16;
    MG2Writer w = encodeMG2Image(pattern(), W, H, options);
    w.metadata = placementMetadata(1000, 2000);
    const MG2File file = w.build();
    const std::vector<uint8_t>& bytes = file.vector();
    const std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace

TEST(ExtractorMG2, OpensAndExtractsTheEncodedPixels)
{
    const std::string path = writeMG2("facade-rgb.sid");
    Extractor ex;
    ex.OpenSID(path);
    ASSERT_FALSE(ex.IsEmpty());
    EXPECT_EQ(ex.Width(), double(W));
    EXPECT_EQ(ex.Height(), double(H));
    EXPECT_EQ(ex.XUL(), 1000.0);
    EXPECT_EQ(ex.YUL(), 2000.0);
    EXPECT_EQ(ex.XRes(), 2.0);
    EXPECT_EQ(ex.MinMagnification(), 0.25);

    const auto planes = pattern();
    // A window of 10 x 7 pixels at (12, 9), ground corners at the pixel centres.
    ex.Extract(1000.0 + 12 * 2, 2000.0 - 9 * 2, 1000.0 + 21 * 2, 2000.0 - 15 * 2, 1.0);
    const std::shared_ptr<Bitmap> bmp = ex.Bitmap();
    ASSERT_TRUE(bmp);
    ASSERT_EQ(bmp->Width(), 10);
    ASSERT_EQ(bmp->Height(), 7);
    int bad = 0;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) {
            const Bitmap::Color c = bmp->GetPixel(x, y);
            const size_t at = size_t(9 + y) * W + size_t(12 + x);
            bad += (c.R != planes[0][at]) + (c.G != planes[1][at]) + (c.B != planes[2][at]);
        }
    EXPECT_EQ(bad, 0);

    // The whole image at half resolution: 23 x 15 pixels.
    ex.Extract(1000.0, 2000.0, 1000.0 + (W - 1) * 2, 2000.0 - (H - 1) * 2, 0.5);
    ASSERT_TRUE(ex.Bitmap());
    EXPECT_EQ(ex.Bitmap()->Width(), 23);
    EXPECT_EQ(ex.Bitmap()->Height(), 15);
    std::remove(path.c_str());
}
