// The codestream reader's description of an image (colour space, data type, precision, bands,
// component selection, magnifications) and its decode rules (persistence, regions, the rate).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "J2KReaderTestUtil.h"
#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "core/SCLevelMath.h"
#include "j2k/J2KImageReader.h"
#include "j2k/J2KStatus.h"
#include "j2k/JPCReader.h"
#include "support/J2KBoxWriter.h"

namespace {

std::string dataPath(const std::string& name)
{
    return std::string(SARVO_TEST_DATA_DIR) + "/j2k/" + name;
}

// The cast is unchecked, so the stage before the image reader has to be a JPCReader. The tests
// call this only after the open has succeeded, and keep the image reader alive for as long as they
// use the reference.
JPCReader& codestreamReader(J2KImageReader& reader)
{
    return *static_cast<JPCReader*>(reader.getPreviousStage());
}

constexpr int32_t kAlpha = SCI_COLORSPACE_ALPHA_FLAG;
// Both bits are set, so a test for the alpha flag also holds for premultiplied images.
constexpr int32_t kPremultiplied = SCI_COLORSPACE_ALPHA_FLAG | SCI_COLORSPACE_PREMULTIPLIED_FLAG;

} // namespace

// Raw codestreams take their colour space from the component count: 1 is grey, 3 is RGB, 4 is
// multispectral. JP2 files take it from their boxes, so the same samples can be reported
// differently. The data type is the 8- or 16-bit type that holds the depth, and the precision
// keeps the real depth: 12-bit samples are UINT16 with precision 12.
TEST(JPCReader, ColourSpaceDataTypeAndPrecisionOfEachKindOfFile)
{
    using W = J2KBoxWriter;
    // These codestreams are also wrapped in boxes below, so that only the boxes differ between
    // cases: rgb is RGB when raw, CMY under enumerated colour space 11 and multispectral under 18.
    const J2KBytes four = readJ2KTestFile("four.j2k");
    const J2KBytes rgb = readJ2KTestFile("rgb-single.j2k");
    const J2KBytes grey12 = readJ2KTestFile("grey12.j2k");
    struct Case {
        const char* name;
        J2KBytes file;
        uint32_t colorSpace;
        uint16_t bands;
        SCIDataType dataType;
        uint32_t precision;
    };
    // In the premultiplied case each cdef entry is channel, type, association: channels 0 to 2 are
    // colours 1 to 3, and channel 3 has type 2, premultiplied opacity, for the whole image (0).
    // The palette file keeps its single band and is reported as multispectral, not as RGB.
    const std::vector<Case> cases = {
        {"raw, one component", readJ2KTestFile("grey12.j2k"), SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT16, 12},
        {"raw, three components", rgb, SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, 8},
        {"raw, four components", four, SCI_COLORSPACE_MULTISPECTRAL, 4, SCI_DATATYPE_UINT8, 8},
        {"raw, signed 8-bit", readJ2KTestFile("signed8.j2k"), SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_SINT8, 8},
        {"raw, signed 12-bit", readFileBytes(j2kReaderDataPath("signed12.j2k")), SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_SINT16, 12},
        {"JP2 sRGB", readJ2KTestFile("rgb-single.jp2"), SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, 8},
        {"JP2 sYCC of four components", readJ2KTestFile("four.jp2"), SCI_COLORSPACE_MULTISPECTRAL, 4, SCI_DATATYPE_UINT8, 8},
        {"JP2 RGBA with a cdef opacity", readFileBytes(j2kReaderDataPath("rgba.jp2")), SCI_COLORSPACE_RGB | kAlpha, 4, SCI_DATATYPE_UINT8, 8},
        {"JP2 premultiplied opacity", W::jp2File(four, {}, {}, 16, W::cdef({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 2, 0}})),
         SCI_COLORSPACE_RGB | kPremultiplied, 4, SCI_DATATYPE_UINT8, 8},
        {"JP2 palette", readFileBytes(j2kReaderDataPath("palette.jp2")), SCI_COLORSPACE_MULTISPECTRAL, 1, SCI_DATATYPE_UINT8, 8},
        {"JP2 CMYK", W::jp2File(four, {}, {}, 12), SCI_COLORSPACE_CMYK, 4, SCI_DATATYPE_UINT8, 8},
        {"JP2 CMY", W::jp2File(rgb, {}, {}, 11), SCI_COLORSPACE_CMY, 3, SCI_DATATYPE_UINT8, 8},
        {"JP2 greyscale 12-bit", W::jp2File(grey12, {}, {}, 17), SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT16, 12},
        {"JP2 sYCC of three components", W::jp2File(rgb, {}, {}, 18), SCI_COLORSPACE_MULTISPECTRAL, 3, SCI_DATATYPE_UINT8, 8},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        MemJ2K j2k = openJ2KBytes(tc.file);
        ASSERT_EQ(j2k.status, SC_STATUS_SUCCESS);
        const SCIPixel& pixel = j2k.reader->getPixelProps();
        EXPECT_EQ(uint32_t(pixel.getColorSpace()), tc.colorSpace);
        // Fatal on purpose: the loop below indexes the samples by the expected count, which must
        // not exceed the real one.
        ASSERT_EQ(pixel.getNumBands(), tc.bands);
        EXPECT_EQ(pixel.getDataType(), tc.dataType);
        for (uint16_t b = 0; b < tc.bands; ++b)
            EXPECT_EQ(pixel.getSample(b).getPrecision(), tc.precision) << "band " << b;
    }
}

// A selected component becomes a one-band multispectral image whose width and height are those of
// the component, not of the full image. Both the full size and the next level down are compared
// with reference planes.
TEST(JPCReader, OneSelectedComponentIsReadWithItsOwnSize)
{
    struct Case {
        const char* file;
        int32_t component;
        uint32_t width, height;  // of the component at level 0
    };
    // rgb-single transforms its components (RCT): component 2 alone still comes out as
    // opj_decompress gives it. sub420 subsamples its chroma 2 x 2, each compared with
    // opj_decompress -c of that component.
    const std::vector<Case> cases = {
        {"rgb-single.j2k", 2, 67, 45},
        {"sub420.j2k", 0, 48, 40},
        {"sub420.j2k", 1, 24, 20},
        {"sub420.j2k", 2, 24, 20},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.file) + " component " + std::to_string(tc.component));
        SCStatus status;
        RefPtr<J2KImageReader> reader = openJ2K(dataPath(tc.file), status, false, tc.component);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        EXPECT_EQ(reader->getNumBands(), 1);
        EXPECT_EQ(uint32_t(reader->getColorSpace()), uint32_t(SCI_COLORSPACE_MULTISPECTRAL));
        EXPECT_EQ(reader->getWidth(), tc.width);
        EXPECT_EQ(reader->getHeight(), tc.height);
        std::string stem(tc.file);
        // Reference files carry the extension in their stem: rgb-single.j2k becomes
        // rgb-single-j2k, and level 1 is then read from rgb-single-j2k.r1.rawl.
        stem[stem.rfind('.')] = '-';
        for (int level = 0; level < 2; ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            // Level 0 is magnification 1 and level 1 is 0.5, where the 67 x 45 component shrinks
            // to 34 x 23.
            const double mag = levelToMagnification(level);
            uint32_t w = 0, h = 0;
            ASSERT_EQ(reader->getDimsAtMag(mag, w, h), SC_STATUS_SUCCESS);
            std::vector<RawPlane> oracle;
            // The sub420 components differ in size, so each has a reference file of its own with
            // one plane. The rgb-single reference holds all three planes of equal size, and the
            // wanted one is picked out below.
            if (tc.file == std::string("sub420.j2k"))
                oracle = readRawl(j2kReaderDataPath(stem + ".c" + std::to_string(tc.component) + ".r" +
                                                    std::to_string(level) + ".rawl"),
                                  {w}, {h}, 1, false);
            else
                oracle = readRawl(j2kReaderDataPath(stem + ".r" + std::to_string(level) + ".rawl"),
                                  {w, w, w}, {h, h, h}, 1, false);
            ScenePlanes got;
            ASSERT_EQ(readScene(*reader, SCIScene(0, 0, w, h, mag), got), SC_STATUS_SUCCESS);
            // The read yields one plane, so it is at index 0 whichever component was selected;
            // only the three-plane reference is indexed by the component number.
            EXPECT_EQ(got.planes[0], oracle.size() == 1 ? oracle[0].samples
                                                        : oracle[size_t(tc.component)].samples);
        }
    }
}

// A component index must be below the component count, and -1 is the one negative value accepted:
// it asks for all components, which then need equal sizes and depths. Each refusal comes at open,
// before anything is decoded.
TEST(JPCReader, RefusesComponentsItCannotDeliver)
{
    struct Case {
        const char* file;
        int32_t component;
        SCStatus status;
    };
    const std::vector<Case> cases = {
        {"rgb-single.j2k", 3, SC_STATUS_JP2_INVALID_BAND},
        {"rgb-single.j2k", -2, SC_STATUS_JP2_INVALID_BAND},
        {"grey12.j2k", 1, SC_STATUS_JP2_INVALID_BAND},
        // All components of different sizes cannot be bands of one image.
        {"sub420.j2k", -1, SC_STATUS_JP2_IRREGULAR_BANDS},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.file) + " component " + std::to_string(tc.component));
        SCStatus status;
        RefPtr<J2KImageReader> reader = openJ2K(dataPath(tc.file), status, false, tc.component);
        EXPECT_EQ(status, tc.status);
        // A failed open hands back no reader, so callers must look at the status before using the
        // pointer.
        EXPECT_FALSE(reader);
    }

    // Depths changed in SIZ (Ssiz of component c is byte 42 + 3c of the codestream): a 24-bit
    // component has no sample type here, and bands of 8 and 12 bits do not make one pixel.
    J2KBytes deep = readJ2KTestFile("grey12.j2k");
    // Ssiz stores the depth minus one, with the sign in the top bit: 23 means 24 unsigned bits.
    deep[42] = 23;
    J2KBytes mixed = readJ2KTestFile("rgb-single.j2k");
    // Byte 45 is 42 + 3 x 1, so component 1 becomes 12 bits deep while components 0 and 2 stay at
    // 8. Only the header is changed, which is enough because these checks stop at the open.
    mixed[45] = 11;
    EXPECT_EQ(openJ2KBytes(deep).status, SC_STATUS_JP2_UNSUPPORTED_DATATYPE);
    EXPECT_EQ(openJ2KBytes(mixed).status, SC_STATUS_JP2_IRREGULAR_BANDS);
    // One component of them is fine.
    EXPECT_EQ(openJ2KBytes(mixed, 1).status, SC_STATUS_SUCCESS);
}

TEST(JPCReader, UnknownProgressionOrderIsRefusedAtOpen)
{
    // SGcod's first byte (the progression order) sits 5 bytes after the COD marker. OpenJPEG
    // only reports an order beyond CPRL and reads on; the reader refuses it when opened
    // instead of failing at the first decode.
    J2KBytes bytes = readJ2KTestFile("rgb-single.j2k");
    // The scan starts behind the two bytes of SOC and looks for the COD marker, FF 52.
    size_t cod = 2;
    while (cod + 1 < bytes.size() && !(bytes[cod] == 0xFF && bytes[cod + 1] == 0x52))
        ++cod;
    // Covers a missing marker too: the scan then ends on the last byte, and cod + 5 lies past the
    // end.
    ASSERT_LT(cod + 5, bytes.size());
    // 4 (CPRL) is the last defined order, 5 the first undefined one and 0xFF the largest the byte
    // can hold. The same buffer is patched each time, so each order replaces the one before.
    for (uint8_t order : {uint8_t(4), uint8_t(5), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(order));
        bytes[cod + 5] = order;
        MemJ2K j2k = openJ2KBytes(bytes);
        EXPECT_EQ(j2k.status, order == 4 ? SC_STATUS_SUCCESS : SC_STATUS_JP2_BAD_PROGRESSION);
        if (order == 4) {
            // The coding description numbers this order one higher than the codestream does: 4 in
            // the file is 5 here.
            EXPECT_EQ(codestreamReader(*j2k.reader).getCodingDescription().progression, 5u);
        }
    }
}

// Asking for a size and decoding have different limits. A size exists for any positive finite
// magnification whose level exists or whose enlarged size fits 32 bits; a decode also needs a
// level stored in the codestream.
TEST(JPCReader, SizesAtMagnificationsAndThoseWithoutALevel)
{
    SCStatus status;
    RefPtr<J2KImageReader> reader = openJ2K(dataPath("rgb-tiled.j2k"), status);
    ASSERT_EQ(status, SC_STATUS_SUCCESS);
    JPCReader& jpc = codestreamReader(*reader);
    // Origin (5, 3), 100 x 90: level l is ceil((5 + 100) / 2^l) - ceil(5 / 2^l) wide.
    struct Dims {
        double mag;
        uint32_t w, h;
    };
    // Sizes do not depend on the magnification range: above 1 (a negative level) the image
    // doubles per level, as long as the size fits 32 bits.
    for (const Dims& d : std::vector<Dims>{{1.0, 100, 90}, {0.5, 50, 45}, {0.25, 25, 23}, {1.0 / 64, 1, 1},
                                           {2.0, 200, 180}, {1.5, 200, 180}, {4.0, 400, 360},
                                           {double(1 << 25), 100u << 25, 90u << 25}}) {
        uint32_t w = 0, h = 0;
        ASSERT_EQ(jpc.getDimsAtMag(d.mag, w, h), SC_STATUS_SUCCESS) << d.mag;
        EXPECT_EQ(w, d.w) << d.mag;
        EXPECT_EQ(h, d.h) << d.mag;
    }
    // At 2^26 the width would be 6,710,886,400, more than 32 bits hold. 1e-30 is positive and
    // finite, but asks for a level far below the smallest one.
    const double bad[] = {0.0, -0.5, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), double(1 << 26), 1e30, 1e-30};
    for (double mag : bad) {
        uint32_t w = 7, h = 7;
        EXPECT_EQ(jpc.getDimsAtMag(mag, w, h), SC_STATUS_OUT_OF_RANGE) << mag;
        EXPECT_EQ(jpc.decodeBegin(SCIScene(0, 0, 1, 1, mag)), SC_STATUS_OUT_OF_RANGE) << mag;
    }
    // No level of the codestream decodes above magnification 1.
    EXPECT_EQ(jpc.decodeBegin(SCIScene(0, 0, 1, 1, 2.0)), SC_STATUS_OUT_OF_RANGE);
}

TEST(JPCReader, DecodeRules)
{
    SCStatus status;
    {
        SCOPED_TRACE("a scene outside the image at its level");
        RefPtr<J2KImageReader> reader = openJ2K(dataPath("rgb-single.j2k"), status);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        JPCReader& jpc = codestreamReader(*reader);
        // At 0.5 the image is 34 x 23, so a scene starting at column 40 misses it entirely. The
        // next scene ends at column -10, left of the image.
        EXPECT_EQ(jpc.decodeBegin(SCIScene(40, 0, 10, 10, 0.5)), SC_STATUS_JP2_INVALID_REGION);
        EXPECT_EQ(jpc.decodeBegin(SCIScene(-20, 0, 10, 10, 1.0)), SC_STATUS_JP2_INVALID_REGION);
        // This scene ends exactly on the far corner of the level: 30 + 4 = 34 and 20 + 3 = 23.
        EXPECT_EQ(jpc.decodeBegin(SCIScene(30, 20, 4, 3, 0.5)), SC_STATUS_SUCCESS);
        EXPECT_EQ(jpc.decodeEnd(), SC_STATUS_SUCCESS);
    }
    {
        // Half a pixel out on the right and at the bottom: the whole pixels are columns 1 to 67
        // and rows 1 to 45, of which the last of each lies outside the image. The read's scene
        // check refuses it; the reader's own decode steps, driven directly, leave the outside
        // pixels as the buffer had them.
        SCOPED_TRACE("a scene half a pixel beyond the image");
        RefPtr<J2KImageReader> reader = openJ2K(dataPath("rgb-single.j2k"), status);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        const SCIScene scene(0.5, 0.5, 67, 45, 1.0);
        ScenePlanes refused;
        EXPECT_EQ(readScene(*reader, scene, refused), SCI_STATUS_SCENE_OUT_OF_RANGE);
        JPCReader& jpc = codestreamReader(*reader);
        SCISceneBuffer buffer(jpc.getPixelProps(), 67, 45, nullptr);
        // A direct decode runs begin, strip, end, in that order and with the same scene for begin
        // and strip. The refused read above does not prevent it.
        ASSERT_EQ(jpc.decodeBegin(scene), SC_STATUS_SUCCESS);
        ASSERT_EQ(jpc.decodeStrip(buffer, scene), SC_STATUS_SUCCESS);
        ASSERT_EQ(jpc.decodeEnd(), SC_STATUS_SUCCESS);
        ScenePlanes got;
        got.planes.assign(3, {});
        for (uint16_t b = 0; b < 3; ++b)
            for (uint32_t r = 0; r < 45; ++r)
                for (uint32_t c = 0; c < 67; ++c)
                    got.planes[b].push_back(int32_t(readBufferSample(buffer, b, c, r)));
        const std::vector<RawPlane> want =
            readRawl(j2kReaderDataPath("rgb-single-j2k.r0.rawl"), {67, 67, 67}, {45, 45, 45}, 1, false);
        size_t mismatches = 0;
        for (size_t b = 0; b < 3; ++b)
            for (uint32_t r = 0; r < 45; ++r)
                for (uint32_t c = 0; c < 67; ++c) {
                    // The offset of 0.5 moves to the next whole pixel, so buffer pixel (c, r)
                    // holds image pixel (c + 1, r + 1). Buffer column 66 would be image column 67
                    // and buffer row 44 image row 45, both one past the end; they keep the zero
                    // the buffer started with.
                    const int32_t expected = (c == 66 || r == 44) ? 0 : want[b].at(c + 1, r + 1);
                    // Mismatches are counted and checked once, so a failure gives one message
                    // rather than up to 9045.
                    mismatches += got.planes[b][size_t(r) * 67 + c] != expected;
                }
        EXPECT_EQ(mismatches, 0u);
    }
    // Without persistence a reader decodes once, and a second read is refused even for the same
    // scene. With persistence the second read must give the same samples as the first.
    for (bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "persistent" : "not persistent");
        RefPtr<J2KImageReader> reader =
            openJ2K(dataPath("rgb-single.j2k"), status, false, -1, persistent);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        ScenePlanes first, second;
        EXPECT_EQ(readScene(*reader, SCIScene(0, 0, 67, 45, 1.0), first), SC_STATUS_SUCCESS);
        EXPECT_EQ(readScene(*reader, SCIScene(0, 0, 67, 45, 1.0), second),
                  persistent ? SC_STATUS_SUCCESS : SC_STATUS_JP2_SECOND_DECODE);
        if (persistent) {
            EXPECT_EQ(first.planes, second.planes);
        }
    }
}

// The rate is in bits per pixel of image area, whatever the number of bands: 100 x 90 x 0.5 / 8 =
// 562.5 gives 562 bytes, and 67 x 45 x 1 / 8 = 376.875 gives 376.
TEST(JPCReader, RateKeepsTheFirstBytesOfTheCodestream)
{
    // The oracle decodes the first trunc(area x rate / 8) bytes as far as they go.
    struct Case {
        const char* file;
        float rate;
        uint64_t maxBytes;
        uint32_t w, h;
        const char* oracle;
    };
    const std::vector<Case> cases = {
        {"rgb-tiled.j2k", 0.5f, 562, 100, 90, "rgb-tiled-j2k.rate0.5.r0.rawl"},
        {"rgb-single.j2k", 1.0f, 376, 67, 45, "rgb-single-j2k.rate1.r0.rawl"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.file);
        SCStatus status;
        RefPtr<J2KImageReader> unlimited = openJ2K(dataPath(tc.file), status, false, -1, true, -1.0f);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        // A negative rate sets no limit, which the reader reports as 0 bytes.
        EXPECT_EQ(codestreamReader(*unlimited).getMaxBytes(), 0u);
        RefPtr<J2KImageReader> limited = openJ2K(dataPath(tc.file), status, false, -1, true, tc.rate);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        EXPECT_EQ(codestreamReader(*limited).getMaxBytes(), tc.maxBytes);

        ScenePlanes cut, full;
        ASSERT_EQ(readScene(*limited, SCIScene(0, 0, tc.w, tc.h, 1.0), cut), SC_STATUS_SUCCESS);
        const std::vector<RawPlane> want = readRawl(j2kReaderDataPath(tc.oracle), {tc.w, tc.w, tc.w},
                                                    {tc.h, tc.h, tc.h}, 1, false);
        for (size_t b = 0; b < 3; ++b)
            EXPECT_EQ(cut.planes[b], want[b].samples) << "band " << b;
        ASSERT_EQ(readScene(*unlimited, SCIScene(0, 0, tc.w, tc.h, 1.0), full), SC_STATUS_SUCCESS);
        // Shows that the limit really removed data; a limit beyond the end of the codestream would
        // leave both reads equal.
        EXPECT_NE(full.planes, cut.planes);
    }
}
