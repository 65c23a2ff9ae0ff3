// Pixels read through the MG2 image reader: scenes at magnifications, the region marker and the
// dither switch in the metadata.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/SCIImageStage.h"
#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "support/ClassicalMetadataWriter.h"
#include "support/MG2ImageEncoder.h"
#include "MG2TestUtil.h"

namespace {

using Planes = std::vector<std::vector<uint8_t>>;

Planes gradient(uint32_t bands, uint32_t w, uint32_t h)
{
    Planes p(bands, std::vector<uint8_t>(size_t(w) * h));
    for (uint32_t b = 0; b < bands; ++b)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                p[b][size_t(y) * w + x] = uint8_t((x * 5 + y * 3 + b * 70 + ((x ^ y) & 8) * 4) % 256);
    return p;
}

Planes crop(const Planes& src, uint32_t srcW, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h)
{
    Planes out(src.size(), std::vector<uint8_t>(size_t(w) * h));
    for (size_t b = 0; b < src.size(); ++b)
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(&out[b][size_t(y) * w], &src[b][size_t(y0 + y) * srcW + x0], w);
    return out;
}

}  // namespace

TEST(MG2ReaderDecode, ScenesAtMagnifications)
{
    const uint32_t w = 61, h = 47;
    Planes src = gradient(3, w, h);
    MG2EncodeOptions o;
    o.blockSize = 12;
    const std::vector<uint8_t> file = encodeMG2Image(src, w, h, o).build().vector();
    OpenedMG2 opened = openMG2(file);
    ASSERT_EQ(opened.status, SC_STATUS_SUCCESS);
    MG2ImageReader& reader = *opened.reader;

    Planes full;
    ASSERT_EQ(readMG2Scene(reader, SCIScene(0, 0, w, h, 1.0), full), SC_STATUS_SUCCESS);
    EXPECT_EQ(full, src);
    Planes part;
    ASSERT_EQ(readMG2Scene(reader, SCIScene(13, 20, 30, 17, 1.0), part), SC_STATUS_SUCCESS);
    EXPECT_EQ(part, crop(src, w, 13, 20, 30, 17));

    // Half and double size read through the same path: sizes from the reader, no failure.
    for (double mag : {0.5, 0.125, 2.0}) {
        SCOPED_TRACE(mag);
        uint32_t mw = 0, mh = 0;
        ASSERT_EQ(reader.getDimsAtMag(mag, mw, mh), SC_STATUS_SUCCESS);
        Planes scaled;
        EXPECT_EQ(readMG2Scene(reader, SCIScene(0, 0, mw, mh, mag), scaled), SC_STATUS_SUCCESS);
    }
}

// The region marker presents a part of the encoded image, at its level offset: the reader's
// pixels are the crop of the encoded image at that level.
TEST(MG2ReaderDecode, RegionMarker)
{
    const uint32_t w = 64, h = 50;
    Planes src = gradient(1, w, h);
    MG2Writer writer = encodeMG2Image(src, w, h, MG2EncodeOptions());
    // The encoded image at level 1, for the second case.
    OpenedMG2 plain = openMG2(writer.build().vector());
    ASSERT_EQ(plain.status, SC_STATUS_SUCCESS);
    Planes level1;
    ASSERT_EQ(readMG2Scene(*plain.reader, SCIScene(0, 0, 32, 25, 0.5), level1), SC_STATUS_SUCCESS);

    struct Case {
        SCIRect region;
        int32_t levelOffset;
    };
    for (const Case& c : {Case{SCIRect{10, 5, 49, 39}, 0}, Case{SCIRect{5, 3, 24, 19}, 1}}) {
        SCOPED_TRACE(c.levelOffset);
        writer.region = c.region;
        writer.levelOffset = c.levelOffset;
        OpenedMG2 opened = openMG2(writer.build().vector());
        ASSERT_EQ(opened.status, SC_STATUS_SUCCESS);
        const uint32_t rw = uint32_t(c.region.x1 - c.region.x0 + 1), rh = uint32_t(c.region.y1 - c.region.y0 + 1);
        EXPECT_EQ(opened.reader->getWidth(), rw);
        EXPECT_EQ(opened.reader->getHeight(), rh);
        Planes got;
        ASSERT_EQ(readMG2Scene(*opened.reader, SCIScene(0, 0, rw, rh, 1.0), got), SC_STATUS_SUCCESS);
        const Planes& base = c.levelOffset ? level1 : src;
        EXPECT_EQ(got, crop(base, c.levelOffset ? 32 : w, uint32_t(c.region.x0), uint32_t(c.region.y0), rw, rh));
    }
}

// IMAGE::NO_DITHER in the metadata turns the dither off: a file encoded without dither decodes
// exactly only when the record is there.
TEST(MG2ReaderDecode, DitherFollowsTheMetadata)
{
    const uint32_t w = 33, h = 30;
    Planes src = gradient(1, w, h);
    MG2EncodeOptions o;
    o.dither = false;
    o.step = 0.6f;  // coarse enough that a dither of up to a quarter step shows
    MG2Writer writer = encodeMG2Image(src, w, h, o);
    Planes withoutRecord, withRecord;
    {
        OpenedMG2 opened = openMG2(writer.build().vector());
        ASSERT_EQ(opened.status, SC_STATUS_SUCCESS);
        ASSERT_EQ(readMG2Scene(*opened.reader, SCIScene(0, 0, w, h, 1.0), withoutRecord), SC_STATUS_SUCCESS);
    }
    writer.metadata = ClassicalMetadataWriter().u32("IMAGE::NO_DITHER", 1).bytes();
    {
        OpenedMG2 opened = openMG2(writer.build().vector());
        ASSERT_EQ(opened.status, SC_STATUS_SUCCESS);
        ASSERT_EQ(readMG2Scene(*opened.reader, SCIScene(0, 0, w, h, 1.0), withRecord), SC_STATUS_SUCCESS);
    }
    EXPECT_NE(withoutRecord, withRecord);
    size_t off = 0;
    for (size_t i = 0; i < src[0].size(); ++i)
        off += std::abs(int(withRecord[0][i]) - int(src[0][i])) > 1;
    EXPECT_EQ(off, 0u);
}

// IMAGE::DATA_TYPE decides the samples the reader delivers: 16-bit and float are written, a type
// the decoder does not write fails the read instead of leaving the buffer untouched.
TEST(MG2ReaderDecode, DataTypesFromTheMetadata)
{
    const uint32_t w = 20, h = 14;
    Planes src = gradient(1, w, h);
    MG2Writer writer = encodeMG2Image(src, w, h, MG2EncodeOptions());
    struct Case {
        uint32_t code;
        SCStatus status;
    };
    for (const Case& c : {Case{2, 0}, Case{1, 0}, Case{11, SCI_STATUS_UNSUPPORTED_DATATYPE}}) {
        SCOPED_TRACE(c.code);
        writer.metadata = ClassicalMetadataWriter().u32("IMAGE::DATA_TYPE", c.code).bytes();
        OpenedMG2 opened = openMG2(writer.build().vector());
        ASSERT_EQ(opened.status, SC_STATUS_SUCCESS);
        SCISceneBuffer buffer(opened.reader->getPixelProps(), w, h, nullptr);
        ASSERT_EQ(opened.reader->read(SCIScene(0, 0, w, h, 1.0), buffer), c.status);
        if (c.status != 0)
            continue;
        for (uint32_t i = 0; i < w * h; i += 37) {
            const double v = c.code == 2 ? double(static_cast<const uint16_t*>(buffer.getBandData(0))[i])
                                         : double(static_cast<const float*>(buffer.getBandData(0))[i]);
            // 16-bit: rounded like 8-bit; float: the sample plus 0.5, unrounded.
            EXPECT_NEAR(v, src[0][i] + (c.code == 1 ? 0.5 : 0.0), c.code == 1 ? 0.3 : 0.0) << i;
        }
    }
}
