/*
 * Checks how a pixel derives its bands from colour space, band count and data type, how samples
 * are set, copied and compared, and how a lookup table stores entries laid out like such a pixel.
 * The copy tests change one object after copying and then look at the other, so shared storage
 * would show. Compatibility is tested in both directions, with the raw status numbers as expected
 * results.
 */
#include "core/SCIPixel.h"
#include "core/SCIPixelLookupTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr SCIBandColor R = SCI_BANDCOLOR_RED, G = SCI_BANDCOLOR_GREEN, B = SCI_BANDCOLOR_BLUE,
                       C = SCI_BANDCOLOR_CYAN, M = SCI_BANDCOLOR_MAGENTA,
                       Y = SCI_BANDCOLOR_YELLOW, K = SCI_BANDCOLOR_BLACK,
                       GR = SCI_BANDCOLOR_GRAY, U = SCI_BANDCOLOR_UNKNOWN,
                       A = SCI_BANDCOLOR_ALPHA;
constexpr SCIDataType U8 = SCI_DATATYPE_UINT8, U16 = SCI_DATATYPE_UINT16,
                      S16 = SCI_DATATYPE_SINT16, F32 = SCI_DATATYPE_FLOAT32;

// Expected colour and data type of one band in the table of default samples.
struct Band {
    SCIBandColor color;
    SCIDataType type;
};

}  // namespace

TEST(SCIPixel, DefaultSamplesPerColorSpaceAndBandCount) {
    struct Case {
        const char* name;
        int32_t colorSpace;
        uint16_t numBands;
        SCIDataType type;
        std::vector<Band> bands;
        SCIDataType pixelType;
        uint32_t numBytes;
    };
    // The byte count is the sum over the bands, and the pixel has a data type only if its bands
    // agree on one. In "extra band stays uint8", three 16-bit bands and one 8-bit band give 3 * 2
    // + 1 = 7 bytes and an invalid type. For an unknown space the requested type is not applied at
    // all: two bands asked for as float32 remain uint8, 2 bytes. Decimal 197377 is 0x30301, that
    // is 769 with 0x30000 added.
    const Case cases[] = {
        {"rgb", 769, 3, U8, {{R, U8}, {G, U8}, {B, U8}}, U8, 3},
        {"rgb alpha", 769 | 0x10000, 4, U16, {{R, U16}, {G, U16}, {B, U16}, {A, U16}}, U16, 8},
        {"rgb premultiplied", 197377, 4, U8, {{R, U8}, {G, U8}, {B, U8}, {A, U8}}, U8, 4},
        {"gray alpha", 65793, 2, S16, {{GR, S16}, {A, S16}}, S16, 4},
        {"cmy", 770, 3, U16, {{C, U16}, {M, U16}, {Y, U16}}, U16, 6},
        {"generic3", 771, 3, F32, {{U, F32}, {U, F32}, {U, F32}}, F32, 12},
        {"cmyk alpha", 1026 | 0x10000, 5, U8, {{C, U8}, {M, U8}, {Y, U8}, {K, U8}, {A, U8}}, U8, 5},
        {"generic4", 1027, 4, U16, {{U, U16}, {U, U16}, {U, U16}, {U, U16}}, U16, 8},
        {"multispectral ignores alpha", 65281 | 0x10000, 5, S16,
         {{U, S16}, {U, S16}, {U, S16}, {U, S16}, {U, S16}}, S16, 10},
        {"extra band stays uint8", 769, 4, U16, {{R, U16}, {G, U16}, {B, U16}, {U, U8}},
         SCI_DATATYPE_INVALID, 7},
        {"unknown space", 0, 2, F32, {{U, U8}, {U, U8}}, U8, 2},
        // Fewer bands than the colour space needs: only the bands that exist are set.
        {"rgb alpha short", 769 | 0x10000, 2, U16, {{R, U16}, {G, U16}}, U16, 4},
        {"cmyk alpha short", 1026 | 0x10000, 4, U8, {{C, U8}, {M, U8}, {Y, U8}, {K, U8}}, U8, 4},
        {"gray alpha short", 65793, 1, U8, {{GR, U8}}, U8, 1},
        {"no bands", 769, 0, U8, {}, SCI_DATATYPE_INVALID, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCIPixel p(SCIColorSpace(c.colorSpace), c.numBands, c.type, nullptr);
        EXPECT_EQ(p.getColorSpace(), c.colorSpace);
        // Must stop the test on a mismatch, since the loop uses the pixel's band count to index
        // the expected bands.
        ASSERT_EQ(p.getNumBands(), c.bands.size());
        for (uint16_t i = 0; i < p.getNumBands(); ++i) {
            SCOPED_TRACE(i);
            const SCISample& s = p.getSample(i);
            EXPECT_EQ(s.getColor(), c.bands[i].color);
            EXPECT_EQ(s.getDataType(), c.bands[i].type);
            EXPECT_EQ(s.getPrecision(), s.getNumBytes() * 8);
            const unsigned char zero[SCISample::VALUE_BYTES] = {};
            // Compares the whole value storage, including the bytes beyond the width of the
            // sample's type.
            EXPECT_EQ(std::memcmp(s.getValuePtr(), zero, sizeof zero), 0);
        }
        EXPECT_EQ(p.getDataType(), c.pixelType);
        EXPECT_EQ(p.getNumBytes(), c.numBytes);
    }
}

TEST(SCIPixel, GivenSamplesAreCopiedAndTheTypeArgumentIgnored) {
    SCISample given[2] = {SCISample(R, S16, nullptr), SCISample(A, F32, nullptr)};
    given[0].setUint16(0x8001);
    // The value 0x8001 needs 16 bits, so reading it back unchanged below also shows that a
    // precision of 12 does not mask it.
    given[0].setPrecision(12);
    SCIPixel p(SCI_COLORSPACE_RGB, 2, U8, given);
    // Changes the source after construction; the pixel must keep 0x8001.
    given[0].setUint16(7);
    EXPECT_EQ(p.getSample(0).getUint16(), 0x8001);
    EXPECT_EQ(p.getSample(0).getPrecision(), 12u);
    EXPECT_EQ(p.getSample(1).getColor(), A);
    // The samples are signed 16-bit and float32, so the pixel has no common type, and the U8
    // argument has not replaced theirs.
    EXPECT_EQ(p.getDataType(), SCI_DATATYPE_INVALID);
}

TEST(SCIPixel, CopiesAreDeepAndSelfAssignmentKeepsThePixel) {
    SCIPixel a(SCI_COLORSPACE_RGB, 3, U16, nullptr);
    const uint16_t values[3] = {1, 2, 3};
    a.setUint16Values(values);

    SCIPixel b(a);
    b.setAllUint16(9);
    EXPECT_EQ(a.getSample(2).getUint16(), 3);

    SCIPixel c(SCI_COLORSPACE_GRAYSCALE, 1, U8, nullptr);
    // The target starts with one 8-bit band, so the assignment has to replace its storage as well
    // as its values.
    c = a;
    a.setAllUint16(5);
    EXPECT_EQ(c.getColorSpace(), SCI_COLORSPACE_RGB);
    ASSERT_EQ(c.getNumBands(), 3);
    EXPECT_EQ(c.getSample(1).getUint16(), 2);

    SCIPixel& self = c;
    // An assignment that freed its own samples before copying would lose them here.
    c = self;
    EXPECT_EQ(c.getNumBands(), 3);
    EXPECT_EQ(c.getSample(0).getUint16(), 1);
}

TEST(SCIPixel, SettersReachEveryBand) {
    SCIPixel p(SCIColorSpace(1026), 4, U8, nullptr);
    const uint8_t values[4] = {10, 20, 30, 40};
    // Only a pointer is passed, so the array must hold at least as many values as the pixel has
    // bands.
    p.setUint8Values(values);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(p.getSample(i).getUint8(), values[i]);
    p.setAllUint8(77);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(p.getSample(i).getUint8(), 77);
    p.setToMaximum();
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(p.getSample(i).getUint8(), 255);
    p.setToMinimum();
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(p.getSample(i).getUint8(), 0);
}

TEST(SCIPixel, CheckCompatibleReportsTheFirstMismatch) {
    SCISample mixed[3] = {SCISample(R, U8, nullptr), SCISample(G, U16, nullptr),
                          SCISample(B, U8, nullptr)};
    SCISample mixedOther[3] = {SCISample(R, U16, nullptr), SCISample(G, U8, nullptr),
                               SCISample(B, U8, nullptr)};
    struct Case {
        const char* name;
        SCIPixel a;
        SCIPixel b;
        SCStatus expected;
    };
    // The data type is compared first (50016), then the colour space with its flags (50017), then
    // the band count (50018). Two mixed pixels both have the invalid type and therefore match,
    // even though their individual bands differ. The "bands" case needs U8: an extra band defaults
    // to uint8, so with U16 the pixel would be mixed and fail on its type instead.
    const Case cases[] = {
        {"same", SCIPixel(SCI_COLORSPACE_RGB, 3, U8, nullptr),
         SCIPixel(SCI_COLORSPACE_RGB, 3, U8, nullptr), 0},
        // Everything differs: the data type is reported.
        {"type before space", SCIPixel(SCI_COLORSPACE_RGB, 3, U8, nullptr),
         SCIPixel(SCI_COLORSPACE_GRAYSCALE, 1, U16, nullptr), 50016},
        {"space with flags before bands", SCIPixel(SCI_COLORSPACE_RGB, 3, U8, nullptr),
         SCIPixel(SCI_COLORSPACE_RGB | SCI_COLORSPACE_ALPHA_FLAG, 4, U8, nullptr), 50017},
        {"premultiplied", SCIPixel(SCIColorSpace(0x10301), 4, U8, nullptr),
         SCIPixel(SCIColorSpace(0x30301), 4, U8, nullptr), 50017},
        {"bands", SCIPixel(SCI_COLORSPACE_RGB, 3, U8, nullptr),
         SCIPixel(SCI_COLORSPACE_RGB, 4, U8, nullptr), 50018},
        {"mixed samples agree", SCIPixel(SCI_COLORSPACE_RGB, 3, U8, mixed),
         SCIPixel(SCI_COLORSPACE_RGB, 3, U8, mixedOther), 0},
        {"mixed against uniform", SCIPixel(SCI_COLORSPACE_RGB, 3, U8, mixed),
         SCIPixel(SCI_COLORSPACE_RGB, 3, U8, nullptr), 50016},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.checkCompatible(c.b), c.expected);
        EXPECT_EQ(c.b.checkCompatible(c.a), c.expected);
    }
}

TEST(SCIPixelLookupTable, TableIsZeroFilledSizedByEntriesAndCopiedDeeply) {
    const SCIPixel rgb16(SCI_COLORSPACE_RGB, 3, U16, nullptr);
    SCIPixelLookupTable lut(rgb16, 4);
    EXPECT_EQ(lut.getNumEntries(), 4u);
    // 4 entries of 3 bands with 2 bytes each, 24 bytes in all.
    ASSERT_EQ(lut.getTableSize(), 4u * 3 * 2);
    EXPECT_EQ(lut.checkCompatible(rgb16), 0u);
    const std::vector<unsigned char> zeros(24, 0);
    EXPECT_EQ(std::memcmp(lut.getTableData(), zeros.data(), 24), 0);

    std::vector<unsigned char> data(24);
    // Bytes 1 to 24 are all non-zero, so they cannot be confused with the initial zero fill.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i + 1);
    lut.setTableData(data.data());
    lut.setTableData(nullptr);  // no data: nothing changes

    SCIPixelLookupTable copy(lut);
    // Overwrites the source with zeros; the copy must still hold 1 to 24.
    lut.setTableData(zeros.data());
    ASSERT_EQ(copy.getTableSize(), 24u);
    EXPECT_EQ(std::memcmp(copy.getTableData(), data.data(), 24), 0);
    EXPECT_EQ(copy.getNumBands(), 3);

    SCIPixelLookupTable empty(rgb16, 0);
    EXPECT_EQ(empty.getTableData(), nullptr);
    // With no entries there is no storage, so this call must copy nothing despite the valid source
    // pointer.
    empty.setTableData(data.data());
    // The assignment has to grow the table from nothing to 24 bytes; the last one is 24.
    empty = copy;
    ASSERT_EQ(empty.getTableSize(), 24u);
    EXPECT_EQ(static_cast<const unsigned char*>(empty.getTableData())[23], 24);
}
