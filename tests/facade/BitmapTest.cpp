/*
 * Checks the row layout, size limits and locking of Bitmap, and the texts and inner exception of
 * ExtractorErrorsException. Pixels are written through the pointer LockBits returns and read back
 * with GetPixel after UnlockBits; a second lock before that is refused.
 */
#include "facade/Bitmap.h"
#include "facade/ExtractorErrorsException.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace SarvoCompressedImage;

TEST(Bitmap, RowsArePaddedToFourBytes) {
    const struct {
        int32_t width;
        // Three bytes a pixel, rounded up to a multiple of four: width 5 needs 15 and gets 16.
        int32_t stride;
    } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {10, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Bitmap bmp(c.width, 3);
        EXPECT_EQ(bmp.Stride(), c.stride);
        EXPECT_EQ(bmp.Bytes().size(), size_t(c.stride) * 3);
    }
}

TEST(Bitmap, RefusesSizesThatDoNotFit) {
    EXPECT_THROW(Bitmap(0, 1), std::invalid_argument);
    EXPECT_THROW(Bitmap(1, -1), std::invalid_argument);
    // Each side is positive, so it is the byte count that is refused, with a different exception.
    EXPECT_THROW(Bitmap(0x7FFFFFFF, 0x7FFFFFFF), std::length_error);
}

TEST(Bitmap, LockedRectangleAddressesBlueGreenRedPixels) {
    Bitmap bmp(5, 4);
    BitmapData d = bmp.LockBits(Rectangle{2, 1, 3, 2}, ImageLockMode::ReadWrite);
    // The stride of the whole bitmap, not of the three locked columns.
    EXPECT_EQ(d.Stride, 16);
    EXPECT_THROW(bmp.LockBits(Rectangle{0, 0, 1, 1}, ImageLockMode::ReadOnly), std::logic_error);
    d.Scan0[0] = 30;               // blue of (2, 1)
    d.Scan0[1] = 20;               // green
    d.Scan0[2] = 10;               // red
    // One row down and two pixels right of (2, 1): offset 16 + 6 = 22.
    d.Scan0[d.Stride + 3 * 2] = 7;  // blue of (4, 2)
    bmp.UnlockBits(d);
    EXPECT_EQ(bmp.GetPixel(2, 1), (Bitmap::Color{10, 20, 30}));
    EXPECT_EQ(bmp.GetPixel(4, 2), (Bitmap::Color{0, 0, 7}));
    EXPECT_EQ(bmp.GetPixel(0, 0), (Bitmap::Color{0, 0, 0}));
    EXPECT_THROW(bmp.UnlockBits(d), std::logic_error);
}

TEST(Bitmap, LockOutsideTheBitmapIsRefused) {
    Bitmap bmp(4, 4);
    // In the last rectangle left plus width exceeds a 32-bit int, so a wrapped sum must not pass.
    for (const Rectangle& r : {Rectangle{-1, 0, 2, 2}, Rectangle{3, 0, 2, 1}, Rectangle{0, 0, 0, 1},
                               Rectangle{0, 2, 1, 3}, Rectangle{0x7FFFFFFF, 0, 2, 1}}) {
        EXPECT_THROW(bmp.LockBits(r, ImageLockMode::ReadWrite), std::invalid_argument);
        EXPECT_FALSE(bmp.IsLocked());
    }
}

TEST(ExtractorErrorsException, MessagesAndInnerException) {
    EXPECT_STREQ(ExtractorErrorsException().what(), "An error occured in Extractor object");
    EXPECT_STREQ(ExtractorErrorsException("No image loaded").what(), "No image loaded");
    std::exception_ptr inner = std::make_exception_ptr(std::length_error("big"));
    ExtractorErrorsException e("Error occured trying to create the bitmap", inner);
    EXPECT_EQ(e.InnerException(), inner);
    EXPECT_EQ(ExtractorErrorsException("x").InnerException(), nullptr);
}
