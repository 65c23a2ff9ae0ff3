/*
 * Checks how a scene buffer lays out its band planes, opens windows on them and moves samples in
 * and out. The transfer tests fill a source buffer or a packed pixel array, copy or import it into
 * a destination prefilled with a sentinel pattern, then read samples back through window
 * coordinates. Where strides matter, the windows are smaller than their planes, so a wrong offset
 * or row length shows as a misplaced sample. The last test covers planes that are too large, where
 * the constructor throws instead of returning a status.
 */
#include "core/SCISceneBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/PatternStage.h"

namespace {

const SCIPixel kRgb8(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr);
const SCIPixel kGray16(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT16, nullptr);

// Narrows the wider result of readBufferSample for comparison with 16-bit values. Column and row
// count from the window's corner, not from the plane's.
uint16_t sample16(const SCISceneBuffer& b, uint16_t band, uint32_t col, uint32_t row)
{
    return uint16_t(readBufferSample(b, band, col, row));
}

TEST(SCISceneBufferTest, OwnedPlanesAreZeroFilledAndCallerPlanesAreLeftAlone)
{
    const SCIPixel gray2(SCI_COLORSPACE_MULTISPECTRAL, 2, SCI_DATATYPE_UINT16, nullptr);
    // Each plane holds 4 x 3 samples of 2 bytes, hence the 24 bytes compared below. Without a
    // window offset the band pointer and the plane pointer must be equal.
    SCISceneBuffer owned(gray2, 4, 3, nullptr);
    for (uint16_t b = 0; b < 2; ++b) {
        EXPECT_EQ(owned.getBandData(b), owned.getTotalBandData(b));
        const uint8_t* p = static_cast<const uint8_t*>(owned.getTotalBandData(b));
        EXPECT_EQ(std::vector<uint8_t>(p, p + 24), std::vector<uint8_t>(24, 0));
    }
    EXPECT_EQ(owned.getNumPixels(), 12u);

    std::vector<uint8_t> r(20, 7), g(20, 8), bl(20, 9);
    void* planes[3] = {r.data(), g.data(), bl.data()};
    SCISceneBuffer caller(kRgb8, 5, 4, planes);
    EXPECT_EQ(caller.getTotalBandData(1), g.data());
    // Planes handed in by the caller must not be cleared the way owned ones are, so the fill
    // values have to survive construction.
    EXPECT_EQ(r, std::vector<uint8_t>(20, 7));
    EXPECT_EQ(bl, std::vector<uint8_t>(20, 9));
}

TEST(SCISceneBufferTest, WindowsOverWindowsAddOffsetsAndShareThePlanes)
{
    SCISceneBuffer root(kGray16, 20, 12, 1, 1, 15, 10, nullptr);
    // Offsets count from the parent's corner: (2, 5) inside a root window at (1, 1) is plane
    // position (3, 6). The window is held by pointer so that it can be destroyed while root lives
    // on.
    auto inner = std::make_unique<SCISceneBuffer>(root, 2, 5, 6, 4);
    EXPECT_EQ(inner->getWindowColOffset(), 3u);
    EXPECT_EQ(inner->getWindowRowOffset(), 6u);
    EXPECT_EQ(inner->getTotalNumCols(), 20u);
    EXPECT_EQ(inner->getTotalNumRows(), 12u);
    EXPECT_EQ(inner->getTotalBandData(0), root.getTotalBandData(0));

    {
        SCISceneBuffer innermost(*inner, 1, 2, 2, 2);  // plane position (4, 8)
        ASSERT_EQ(innermost.getWindowColOffset(), 4u);
        ASSERT_EQ(innermost.getWindowRowOffset(), 8u);
        // The pointer starts at the window's corner, but rows stay 20 samples apart, the width of
        // the whole plane. Index 20 + 1 is thus one row down and one column right, plane position
        // (5, 9).
        static_cast<uint16_t*>(innermost.getBandData(0))[20 + 1] = 0xBEEF;  // window (1, 1)
    }
    inner.reset();

    // Written through two levels of windows at plane position (5, 9); the root still owns
    // usable planes after its windows are gone.
    const uint16_t* plane = static_cast<const uint16_t*>(root.getTotalBandData(0));
    EXPECT_EQ(plane[9 * 20 + 5], 0xBEEF);
    EXPECT_EQ(sample16(root, 0, 4, 8), 0xBEEF);  // root window starts at (1, 1)
    static_cast<uint16_t*>(root.getTotalBandData(0))[0] = 1;
}

TEST(SCISceneBufferTest, CopyFromCopiesTheUpperLeftOverlapWithEachSidesStride)
{
    // 16-bit samples so that a stride counted in samples instead of bytes shows.
    struct Case {
        const char* name;
        uint32_t srcTotal, srcOff, srcCols, srcRows;
        uint32_t dstTotal, dstOff, dstCols, dstRows;
    };
    const Case cases[] = {
        {"large source into small window", 12, 1, 10, 10, 9, 2, 4, 6},
        {"small source into large window", 9, 2, 4, 6, 12, 1, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Planes are square and offsets equal on both axes, so one number serves both. A 10 x 10
        // source and a 4 x 6 destination overlap in 4 x 6 samples; the second case swaps the sides
        // and keeps that overlap.
        SCISceneBuffer src(kGray16, c.srcTotal, c.srcTotal, c.srcOff, c.srcOff, c.srcCols, c.srcRows, nullptr);
        // Values encode their position: column 3 of row 2 holds 1000 + 200 + 3 = 1203. Columns
        // stay below 100, so no two samples are equal.
        for (uint32_t r = 0; r < c.srcRows; ++r)
            for (uint32_t col = 0; col < c.srcCols; ++col)
                static_cast<uint16_t*>(src.getBandData(0))[r * c.srcTotal + col] = uint16_t(1000 + 100 * r + col);

        SentinelBuffer dst(kGray16, c.dstTotal, c.dstTotal, c.dstOff, c.dstOff, c.dstCols, c.dstRows);
        ASSERT_EQ(dst.buffer().copyFrom(src), SC_STATUS_SUCCESS);
        EXPECT_EQ(dst.countChangedOutsideWindow(), 0u);
        const uint32_t cols = std::min(c.srcCols, c.dstCols), rows = std::min(c.srcRows, c.dstRows);
        for (uint32_t r = 0; r < c.dstRows; ++r)
            for (uint32_t col = 0; col < c.dstCols; ++col) {
                // Window samples beyond the overlap must keep the sentinel, 0xA5 in both bytes. In
                // the second case these are the columns from 4 and the rows from 6 on.
                const uint16_t want = (r < rows && col < cols) ? uint16_t(1000 + 100 * r + col) : 0xA5A5;
                ASSERT_EQ(sample16(dst.buffer(), 0, col, r), want) << col << "," << r;
            }
    }
}

TEST(SCISceneBufferTest, CopyFromRefusesIncompatiblePixelsAndCopiesNothing)
{
    struct Case {
        SCIPixel src;
        SCStatus status;
    };
    // The grayscale row differs from the destination in band count too, so it also pins down that
    // the colour space mismatch is the one reported.
    const Case cases[] = {
        {SCIPixel(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr), SCI_STATUS_MISMATCH_COLORSPACE},
        {SCIPixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT16, nullptr), SCI_STATUS_MISMATCH_DATATYPE},
        {SCIPixel(SCI_COLORSPACE_RGB, 4, SCI_DATATYPE_UINT8, nullptr), SCI_STATUS_MISMATCH_NUMBANDS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SCISceneBuffer src(c.src, 3, 3, nullptr);
        SentinelBuffer dst(kRgb8, 3, 3);
        EXPECT_EQ(dst.buffer().copyFrom(src), c.status);
        EXPECT_EQ(readBufferSample(dst.buffer(), 0, 0, 0), 0xA5);
    }
}

TEST(SCISceneBufferTest, ImportDataBIPDealsSamplesOutToTheBands)
{
    {
        SCISceneBuffer buf(kRgb8, 2, 1, nullptr);
        // Two pixels of three samples each: band 0 receives 1 and 4, band 1 receives 2 and 5, band
        // 2 receives 3 and 6.
        const uint8_t bip[] = {1, 2, 3, 4, 5, 6};
        ASSERT_EQ(buf.importDataBIP(bip), SC_STATUS_SUCCESS);
        for (uint16_t b = 0; b < 3; ++b) {
            EXPECT_EQ(readBufferSample(buf, b, 0, 0), 1 + b);
            EXPECT_EQ(readBufferSample(buf, b, 1, 0), 4 + b);
        }
    }
    // Mixed sample sizes (8, 16 and 32 bits) into a window at an offset inside larger planes.
    const SCISample samples[3] = {SCISample(SCI_BANDCOLOR_UNKNOWN, SCI_DATATYPE_UINT8, nullptr),
                                  SCISample(SCI_BANDCOLOR_UNKNOWN, SCI_DATATYPE_UINT16, nullptr),
                                  SCISample(SCI_BANDCOLOR_UNKNOWN, SCI_DATATYPE_UINT32, nullptr)};
    const SCIPixel mixed(SCI_COLORSPACE_MULTISPECTRAL, 3, SCI_DATATYPE_UINT8, samples);
    SentinelBuffer dst(mixed, 5, 4, 1, 2, 3, 2);
    std::vector<uint8_t> bip;
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 3; ++c) {
            // 1000 does not fit into 8 bits nor 100000 into 16, so a band handled with the wrong
            // sample size gives a wrong value.
            const uint8_t v8 = uint8_t(10 * r + c);
            const uint16_t v16 = uint16_t(1000 + 10 * r + c);
            const uint32_t v32 = 100000u + 10 * r + c;
            // Samples are packed without padding, 1 + 2 + 4 = 7 bytes per pixel, in the host's
            // byte order. Wider samples can therefore start at unaligned addresses.
            bip.push_back(v8);
            bip.insert(bip.end(), reinterpret_cast<const uint8_t*>(&v16), reinterpret_cast<const uint8_t*>(&v16) + 2);
            bip.insert(bip.end(), reinterpret_cast<const uint8_t*>(&v32), reinterpret_cast<const uint8_t*>(&v32) + 4);
        }
    ASSERT_EQ(dst.buffer().importDataBIP(bip.data()), SC_STATUS_SUCCESS);
    EXPECT_EQ(dst.countChangedOutsideWindow(), 0u);
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(readBufferSample(dst.buffer(), 0, c, r), 10 * r + c);
            EXPECT_EQ(readBufferSample(dst.buffer(), 1, c, r), 1000 + 10 * r + c);
            EXPECT_EQ(readBufferSample(dst.buffer(), 2, c, r), 100000 + 10 * r + c);
        }
}

TEST(SCISceneBufferTest, PlanesOf4GiBOrMoreAreRefusedAsAllocationFailure)
{
    // Exactly 2^32 bytes per plane: refused by the size check (an attempt could succeed on a
    // machine that overcommits, so the exception shows that none was made).
    const SCIPixel gray8(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);
    const SCIPixel gray16(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT16, nullptr);
    // In 32-bit arithmetic the first two sizes would wrap to 0 and the last to 1, so the byte
    // count must be worked out in a wider type before it is checked.
    for (auto [pixel, cols, rows] : {std::tuple{&gray8, 65536u, 65536u}, std::tuple{&gray16, 65536u, 32768u},
                                     std::tuple{&gray8, 0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(cols);
        try {
            SCISceneBuffer buf(*pixel, cols, rows, nullptr);
            ADD_FAILURE() << "constructed";
        } catch (const SCUtilException& e) {
            EXPECT_EQ(e.getStatus(), SC_STATUS_NO_MEMORY);
        }
    }
    // The first plane is allocated before the second is refused; it must not leak (the
    // sanitizer build checks).
    const SCISample samples[2] = {SCISample(SCI_BANDCOLOR_UNKNOWN, SCI_DATATYPE_UINT8, nullptr),
                                  SCISample(SCI_BANDCOLOR_UNKNOWN, SCI_DATATYPE_RAW128, nullptr)};
    const SCIPixel mixed(SCI_COLORSPACE_MULTISPECTRAL, 2, SCI_DATATYPE_UINT8, samples);
    // 16384 x 16384 is 2^28 samples: the first plane needs 2^28 bytes, while 16 bytes per sample
    // bring the second to 2^32.
    EXPECT_THROW(SCISceneBuffer(mixed, 16384, 16384, nullptr), SCUtilException);
}

}  // namespace
