/*
 * Checks the typed getters and setters that sit on a metadata database, along with the pixel,
 * lookup table and geo coordinate code that reads and writes through them. A test stores records
 * by tag number or name, calls the accessor under test, and compares both the status code and the
 * output argument, since an output left alone on failure is part of the contract. No state is
 * shared between tests; table-driven cases build a fresh database per row. Inside one test or
 * block the order of steps does matter, because later checks replace or build on records stored
 * earlier.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/SCIGeoCoord.h"
#include "core/SCIPixel.h"
#include "core/SCIPixelLookupTable.h"
#include "metadata/SCIMetadataAccessors.h"

namespace {

// One database per test with a write accessor over it.
struct Db {
    SCIMetadataDatabase db;
    // Holds a reference to db, so it must stay declared after it: members are initialised in
    // declaration order and destroyed in reverse.
    SCIMetadataWriteAccessor acc{db};

    // A failed ASSERT returns from this helper only, not from the calling test, which then runs on
    // without the record. ASSERT macros also need a function returning void, hence the return type
    // here and in the helpers below.
    void scalar(int32_t tag, int32_t type, const void* data) {
        ASSERT_EQ(acc.setScalarByTagNumber(tag, type, data), SC_STATUS_SUCCESS);
    }
    // The address passed on is that of the parameter, which dies when the call returns. Tests read
    // the value back later, so they count on the record holding its own bytes.
    void u32(int32_t tag, uint32_t v) { scalar(tag, SCI_METADATA_DATATYPE_UINT32, &v); }
    void u16(int32_t tag, uint16_t v) { scalar(tag, SCI_METADATA_DATATYPE_UINT16, &v); }
    void f64(int32_t tag, double v) { ASSERT_EQ(acc.setFloat64ByTagNumber(tag, v), SC_STATUS_SUCCESS); }
};

// Each getter is driven through one sequence of records under a single name. The steps are ordered
// so that a record wrong in two ways shows which check comes first.
TEST(MetadataAccessors, GettersCheckPresenceThenTypeThenShape) {
    const uint16_t u16s[2] = {7, 8};
    const uint32_t u32s[2] = {9, 10};
    const double f64s[2] = {1.5, 2.5};
    const uint32_t dims22[2] = {1, 2};

    // Every getter sees: absent, a record of another type and another shape (type wins),
    // the right type in a vector of 2, the right type in a two-dimensional array.
    struct Getter {
        const char* what;
        int32_t type;
        const void* values;
        bool scalarGetter;
        // A plain function pointer is enough because the lambdas capture nothing. Only the
        // getUInt16 row uses the name; the other rows go by tag number, so that number and the
        // name used in the loop must denote the same tag.
        SCStatus (*get)(const SCIMetadataReadAccessor&, const char* name);
    };
    const Getter getters[] = {
        {"getUInt16", SCI_METADATA_DATATYPE_UINT16, u16s, true,
         [](const SCIMetadataReadAccessor& a, const char* name) {
             uint16_t v = 0xAAAA;
             SCStatus s = a.getUInt16(name, v);
             // Ties output to status in both directions: the marker survives exactly when the call
             // fails. It works because the stored value, 7, differs from 0xAAAA. The lambdas use
             // EXPECT since ASSERT cannot be used in a function that returns a value.
             EXPECT_EQ(v == 0xAAAA, s != 0);
             return s;
         }},
        {"getUInt16ByTagNumber", SCI_METADATA_DATATYPE_UINT16, u16s, true,
         [](const SCIMetadataReadAccessor& a, const char*) {
             uint16_t v = 0xAAAA;
             SCStatus s = a.getUInt16ByTagNumber(SCI_METADATA_TAG_TEST_TESTSCALAR, v);
             EXPECT_EQ(v == 0xAAAA, s != 0);
             return s;
         }},
        {"getUInt32ByTagNumber", SCI_METADATA_DATATYPE_UINT32, u32s, true,
         [](const SCIMetadataReadAccessor& a, const char*) {
             uint32_t v = 0xAAAA;
             SCStatus s = a.getUInt32ByTagNumber(SCI_METADATA_TAG_TEST_TESTSCALAR, v);
             EXPECT_EQ(v == 0xAAAA, s != 0);
             return s;
         }},
        {"getFloat64ByTagNumber", SCI_METADATA_DATATYPE_FLOAT64, f64s, true,
         [](const SCIMetadataReadAccessor& a, const char*) {
             double v = -1;
             SCStatus s = a.getFloat64ByTagNumber(SCI_METADATA_TAG_TEST_TESTSCALAR, v);
             EXPECT_EQ(v == -1, s != 0);
             return s;
         }},
        {"getFloat64VectorByTagNumber", SCI_METADATA_DATATYPE_FLOAT64, f64s, false,
         [](const SCIMetadataReadAccessor& a, const char*) {
             const double* d = nullptr;
             uint32_t n = 0;
             SCStatus s = a.getFloat64VectorByTagNumber(SCI_METADATA_TAG_TEST_TESTSCALAR, d, n);
             if (s == 0) {
                 // Success is reached twice, first with a vector of 2 and later with a scalar, so
                 // only a lower bound on the count holds for both. The first element is 1.5 either
                 // way.
                 EXPECT_GE(n, 1u);
                 EXPECT_EQ(d[0], 1.5);
             } else {
                 // A failed call must leave the caller's pointer as it was, here null.
                 EXPECT_EQ(d, nullptr);
             }
             return s;
         }},
    };
    for (const Getter& g : getters) {
        SCOPED_TRACE(g.what);
        const char* name = "TEST::TestScalar";
        Db d;
        EXPECT_EQ(g.get(d.acc, name), SC_STATUS_METADATA_TAG_NOT_FOUND);

        // Picks a type the getter does not accept: uint16 for the uint32 getter, uint32 for the
        // rest. The data passed below is u32s in both cases, whose 8 bytes are enough for two
        // elements of either type.
        const int32_t otherType =
            g.type == SCI_METADATA_DATATYPE_UINT32 ? SCI_METADATA_DATATYPE_UINT16 : SCI_METADATA_DATATYPE_UINT32;
        ASSERT_EQ(d.acc.setVector(name, otherType, u32s, 2), 0u);
        // For a scalar getter this record has the wrong type and the wrong shape. Getting the type
        // error rather than BAD_FORMAT proves that type is checked first.
        EXPECT_EQ(g.get(d.acc, name), SC_STATUS_METADATA_DATATYPE_MISMATCH);

        ASSERT_EQ(d.acc.setVector(name, g.type, g.values, 2), 0u);
        EXPECT_EQ(g.get(d.acc, name), g.scalarGetter ? SC_STATUS_METADATA_BAD_FORMAT : SC_STATUS_SUCCESS);

        // The array goes in through the database itself, with the old record removed first. Its
        // dimensions 1 x 2 give two elements, matching the value arrays, so only the number of
        // dimensions is wrong, and that fails the vector getter too.
        ASSERT_EQ(d.db.remove(name), 0u);
        ASSERT_EQ(d.db.add(SCIMetadataEntry(name, g.type, g.values, 2u, dims22)), 0u);
        EXPECT_EQ(g.get(d.acc, name), SC_STATUS_METADATA_BAD_FORMAT);

        // The setter replaces the array under the same name. A scalar satisfies the vector getter
        // as well, as a vector with one element.
        ASSERT_EQ(d.acc.setScalar(name, g.type, g.values), 0u);
        EXPECT_EQ(g.get(d.acc, name), SC_STATUS_SUCCESS);
    }
}

TEST(MetadataAccessors, SettersReplaceAndTextsReadBack) {
    Db d;
    ASSERT_EQ(d.acc.setInputName("file:///a.sid"), 0u);
    ASSERT_EQ(d.acc.setInputName("b.sid"), 0u);
    ASSERT_EQ(d.acc.setInputFileSize(1234.0), 0u);
    // Three writes leave two records, because the second input name replaced the first.
    EXPECT_EQ(d.db.getCount(), 2u);
    const char* text = nullptr;
    ASSERT_EQ(d.acc.getInputName(text), 0u);
    EXPECT_STREQ(text, "b.sid");
    double size = 0;
    ASSERT_EQ(d.acc.getInputFileSize(size), 0u);
    EXPECT_EQ(size, 1234.0);

    // A text record without elements has no first text.
    const uint32_t zero = 0;
    // One dimension of length 0 means no elements, so the null data pointer has nothing to supply.
    // The type is right, which makes this a format error and not a type mismatch.
    ASSERT_EQ(d.db.add(SCIMetadataEntry("empty", SCI_METADATA_DATATYPE_ASCII, nullptr, 1u, &zero)), 0u);
    EXPECT_EQ(d.acc.getASCII("empty", text), SC_STATUS_METADATA_BAD_FORMAT);
    EXPECT_EQ(d.acc.getASCIIByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_FILE_SIZE, text),
              SC_STATUS_METADATA_DATATYPE_MISMATCH);

    // Tag numbers without a name cannot be written.
    EXPECT_EQ(d.acc.setFloat64ByTagNumber(1, 2.0), SC_STATUS_METADATA_TAG_NOT_FOUND);
    // Input name, file size and the empty text make three; the refused write must not have left a
    // record behind.
    EXPECT_EQ(d.db.getCount(), 3u);

    uint16_t v = 0;
    // The named getters below take no tag, so each must read the tag written here for it. Three
    // different values expose a getter wired to the wrong tag.
    d.u16(SCI_METADATA_TAG_GEO_PROJECTEDCSTYPEGEOKEY, 32611);
    d.u16(SCI_METADATA_TAG_GEO_HORIZONTAL_DATUM, 6326);
    d.u16(SCI_METADATA_TAG_IMAGE_HORIZONTAL_UNITS, 9001);
    ASSERT_EQ(d.acc.getProjectedCSTypeGeoKey(v), 0u);
    EXPECT_EQ(v, 32611);
    ASSERT_EQ(d.acc.getHorizontalDatum(v), 0u);
    EXPECT_EQ(v, 6326);
    ASSERT_EQ(d.acc.getHorizontalUnits(v), 0u);
    EXPECT_EQ(v, 9001);
}

TEST(MetadataAccessors, ColorSchemeMapsToColorSpace) {
    // Expected colour spaces are given as numbers, so the test pins the values themselves and
    // would notice a renumbered constant.
    const struct {
        uint32_t scheme;
        int32_t space;
        uint16_t bands;
    } cases[] = {
        {0, 769, 3},     {2, 1026, 4},    {3, 257, 1},     {10, 65281, 6},
        {11, 65793, 2},  {12, 196865, 2}, {13, 66305, 4},  {14, 197377, 4},
        {15, 66562, 5},  {16, 197634, 5}, {5, 771, 3},     {1, 771, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        Db d;
        d.u32(SCI_METADATA_TAG_IMAGE_COLOR_SCHEME, c.scheme);
        // The band count stays; unmapped schemes (1, 5) keep the starting colour space.
        SCIPixel pixel(c.space == 771 ? SCI_COLORSPACE_GENERIC3 : SCI_COLORSPACE_MULTISPECTRAL,
                       c.bands, SCI_DATATYPE_UINT16, nullptr);
        // The pixel is both input and output: properties without a record keep what the caller
        // passed in. Only the colour scheme is stored here, so the uint16 sample type has to
        // survive.
        ASSERT_EQ(d.acc.getPixelProps(pixel), 0u);
        EXPECT_EQ(pixel.getColorSpace(), c.space);
        EXPECT_EQ(pixel.getNumBands(), c.bands);
        EXPECT_EQ(pixel.getDataType(), SCI_DATATYPE_UINT16);
    }
}

// Codes 3 and 17 have no mapping and leave the starting type, sint16, with a success status.
TEST(MetadataAccessors, DataTypeCodeMapsToSampleType) {
    const struct {
        uint32_t code;
        SCIDataType type;
    } cases[] = {
        {0, SCI_DATATYPE_UINT8},   {1, SCI_DATATYPE_FLOAT32}, {2, SCI_DATATYPE_UINT16},
        {10, SCI_DATATYPE_SINT8},  {11, SCI_DATATYPE_SINT16}, {12, SCI_DATATYPE_SINT32},
        {13, SCI_DATATYPE_SINT64}, {14, SCI_DATATYPE_UINT32}, {15, SCI_DATATYPE_UINT64},
        {16, SCI_DATATYPE_FLOAT64}, {3, SCI_DATATYPE_SINT16}, {17, SCI_DATATYPE_SINT16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Db d;
        d.u32(SCI_METADATA_TAG_IMAGE_DATA_TYPE, c.code);
        SCIPixel pixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_SINT16, nullptr);
        ASSERT_EQ(d.acc.getPixelProps(pixel), 0u);
        EXPECT_EQ(pixel.getDataType(), c.type);
        EXPECT_EQ(pixel.getColorSpace(), SCI_COLORSPACE_RGB);
        // Changing the sample type must not disturb the band colours, so the third band of the RGB
        // pixel is still blue.
        EXPECT_EQ(pixel.getSample(2).getColor(), SCI_BANDCOLOR_BLUE);
        // With no bits-per-sample record and no window, precision follows the new type: 8 for
        // uint8, 64 for float64. A value left over from the sint16 start would be 16.
        EXPECT_EQ(pixel.getSample(0).getPrecision(), pixel.getSample(0).getNumBytes() * 8);
    }
}

TEST(MetadataAccessors, PrecisionFromBitsPerSampleOrDynamicRangeWindow) {
    // A window of n gives the bits needed for n distinct values: 1000 needs 10, since 512 is too
    // few and 1024 is enough. 256.9 is cut to 256 and gives 8; rounding up to 257 would have
    // needed 9. A bits-per-sample record of 0 still shuts out the window, so that row ends at 16
    // and not 8.
    const struct {
        const char* what;
        uint32_t dataTypeCode;  // IMAGE::DATA_TYPE
        int bitsPerSample;      // -1: absent
        bool hasRange;          // dynamic-range window and level present
        double window;
        uint32_t precision;
    } cases[] = {
        {"bits per sample", 2, 12, false, 0, 12},
        {"bits per sample beats the window", 2, 11, true, 256, 11},
        {"bits per sample 0 keeps the default", 2, 0, true, 256, 16},
        {"window 256", 2, -1, true, 256, 8},
        {"window 1000", 2, -1, true, 1000, 10},
        {"window 1 keeps the default", 2, -1, true, 1, 16},
        {"window 0 gives 32", 2, -1, true, 0, 32},
        {"window truncated toward zero", 2, -1, true, 256.9, 8},
        {"float32 ignores bits per sample", 1, 12, false, 0, 32},
        {"float32 takes the window", 1, 12, true, 4096, 12},
        {"NaN window counts as 0", 2, -1, true, std::numeric_limits<double>::quiet_NaN(), 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Db d;
        d.u32(SCI_METADATA_TAG_IMAGE_DATA_TYPE, c.dataTypeCode);
        // Only -1 leaves the record out. 0 is written, since a stored zero behaves differently
        // from a missing record.
        if (c.bitsPerSample >= 0)
            d.u16(SCI_METADATA_TAG_IMAGE_BITS_PER_SAMPLE, static_cast<uint16_t>(c.bitsPerSample));
        // Window and level go in together because the window counts only when both exist. The
        // level is the same in each row, so the expected precision varies with the window alone.
        if (c.hasRange) {
            d.f64(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW, c.window);
            d.f64(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_LEVEL, 100);
        }
        // Starts as uint8 so that the default of 16 in the table can only come from the stored
        // data type, which must therefore be applied before precision. The alpha band is there to
        // show that precision is set on both samples.
        SCIPixel pixel(SCI_COLORSPACE_GRAYSCALE | SCI_COLORSPACE_ALPHA_FLAG, 2, SCI_DATATYPE_UINT8,
                       nullptr);
        ASSERT_EQ(d.acc.getPixelProps(pixel), 0u);
        for (uint16_t i = 0; i < 2; ++i) EXPECT_EQ(pixel.getSample(i).getPrecision(), c.precision);
    }
    // Only the window without the level: the defaults stay.
    Db d;
    d.f64(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW, 256);
    SCIPixel pixel(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT16, nullptr);
    ASSERT_EQ(d.acc.getPixelProps(pixel), 0u);
    // A window of 256 used on its own would have given 8.
    EXPECT_EQ(pixel.getSample(0).getPrecision(), 16u);
}

TEST(MetadataAccessors, PixelPropsFailuresLeaveThePixel) {
    Db d;
    // Scheme 3 is a mapped value, so the stored type is the only thing wrong with this record.
    d.u16(SCI_METADATA_TAG_IMAGE_COLOR_SCHEME, 3);  // stored as uint16, read as uint32
    SCIPixel pixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr);
    EXPECT_EQ(d.acc.getPixelProps(pixel), SC_STATUS_METADATA_DATATYPE_MISMATCH);
    EXPECT_EQ(pixel.getColorSpace(), SCI_COLORSPACE_RGB);

    Db e;
    // The data type record is good and would switch the pixel to uint16; the failure comes from
    // bits per sample, stored as uint32 but read as uint16. The pixel must still be uint8
    // afterwards, so nothing may be applied to it until the reads have succeeded.
    e.u32(SCI_METADATA_TAG_IMAGE_DATA_TYPE, 2);
    e.u32(SCI_METADATA_TAG_IMAGE_BITS_PER_SAMPLE, 12);
    EXPECT_EQ(e.acc.getPixelProps(pixel), SC_STATUS_METADATA_DATATYPE_MISMATCH);
    EXPECT_EQ(pixel.getDataType(), SCI_DATATYPE_UINT8);
}

TEST(MetadataAccessors, BackgroundAndNoDataPixels) {
    const uint8_t black[3] = {0, 0, 0};
    const uint8_t bytes6[6] = {1, 2, 3, 4, 5, 6};
    const uint16_t values[4] = {100, 200, 300, 400};

    {  // uint8 image with only IMAGE::NO_DATA_VALUE: that is the background.
        Db d;
        ASSERT_EQ(d.acc.setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_NO_DATA_VALUE,
                                             SCI_METADATA_DATATYPE_UINT8, black, 3), 0u);
        SCIPixel bg(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr);
        // Fills the pixel with 9 so that the zeros checked below can only come from the record.
        bg.setAllUint8(9);
        ASSERT_EQ(d.acc.getBackgroundPixel(bg), 0u);
        for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(bg.getSample(i).getUint8(), 0);
        // ... but not for a uint16 image, and never as the no-data pixel.
        SCIPixel bg16(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT16, nullptr);
        // The fallback to NO_DATA_VALUE is skipped for this sample type, so the status is "not
        // found" and not a type mismatch.
        EXPECT_EQ(d.acc.getBackgroundPixel(bg16), SC_STATUS_METADATA_TAG_NOT_FOUND);
        EXPECT_EQ(d.acc.getNoDataPixel(bg), SC_STATUS_METADATA_TAG_NOT_FOUND);
    }
    {  // IMAGE::DEFAULT_DATA_VALUE wins over NO_DATA_VALUE; TRANSPARENT_DATA_VALUE is no-data.
        Db d;
        ASSERT_EQ(d.acc.setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_NO_DATA_VALUE,
                                             SCI_METADATA_DATATYPE_UINT8, black, 3), 0u);
        ASSERT_EQ(d.acc.setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_DEFAULT_DATA_VALUE,
                                             SCI_METADATA_DATATYPE_UINT8, bytes6, 3), 0u);
        ASSERT_EQ(d.acc.setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_TRANSPARENT_DATA_VALUE,
                                             SCI_METADATA_DATATYPE_UINT8, bytes6 + 3, 2), 0u);
        SCIPixel bg(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr);
        ASSERT_EQ(d.acc.getBackgroundPixel(bg), 0u);
        // The third byte of bytes6 is 3; had NO_DATA_VALUE been used, this would be 0.
        EXPECT_EQ(bg.getSample(2).getUint8(), 3);
        // Two elements for three bands: only the first two bands are set.
        SCIPixel nd(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr);
        // 77 marks bands that are not written. The record starts at bytes6 + 3 and has two
        // elements, so bands 0 and 1 become 4 and 5 and band 2 keeps the mark.
        nd.setAllUint8(77);
        ASSERT_EQ(d.acc.getNoDataPixel(nd), 0u);
        EXPECT_EQ(nd.getSample(0).getUint8(), 4);
        EXPECT_EQ(nd.getSample(1).getUint8(), 5);
        EXPECT_EQ(nd.getSample(2).getUint8(), 77);
    }
    {  // A uint16 record on a uint16 image; more elements than bands are ignored.
        Db d;
        ASSERT_EQ(d.acc.setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_DEFAULT_DATA_VALUE,
                                             SCI_METADATA_DATATYPE_UINT16, values, 4), 0u);
        SCIPixel bg(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT16, nullptr);
        ASSERT_EQ(d.acc.getBackgroundPixel(bg), 0u);
        EXPECT_EQ(bg.getSample(0).getUint16(), 100);
        // Elements pair with bands by index: 100, 200 and 300 are taken and 400 is dropped.
        EXPECT_EQ(bg.getSample(2).getUint16(), 300);
    }
    {  // Narrower elements than the samples: fewer bytes than would be read, refused.
        Db d;
        ASSERT_EQ(d.acc.setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_DEFAULT_DATA_VALUE,
                                             SCI_METADATA_DATATYPE_UINT8, black, 3), 0u);
        // Three float64 samples take 24 bytes while the record holds 3, so copying by sample size
        // would run past its end.
        SCIPixel bg(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_FLOAT64, nullptr);
        EXPECT_EQ(d.acc.getBackgroundPixel(bg), SC_STATUS_METADATA_DATATYPE_MISMATCH);
        EXPECT_EQ(bg.getSample(0).getFloat64(), 0.0);
        // Texts are refused too; an array (not a vector) is a bad format.
        ASSERT_EQ(d.acc.setASCIIByTagNumber(SCI_METADATA_TAG_IMAGE_TRANSPARENT_DATA_VALUE, "0 0 0"), 0u);
        SCIPixel nd(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);
        EXPECT_EQ(d.acc.getNoDataPixel(nd), SC_STATUS_METADATA_DATATYPE_MISMATCH);
        // The text record has the same name as the array added next, so it is taken out first.
        ASSERT_EQ(d.db.removeByTagNumber(SCI_METADATA_TAG_IMAGE_TRANSPARENT_DATA_VALUE), 0u);
        const uint32_t dims[2] = {1, 3};
        ASSERT_EQ(d.db.add(SCIMetadataEntry("IMAGE::TRANSPARENT_DATA_VALUE", SCI_METADATA_DATATYPE_UINT8,
                                            black, 2u, dims)), 0u);
        EXPECT_EQ(d.acc.getNoDataPixel(nd), SC_STATUS_METADATA_BAD_FORMAT);
    }
}

TEST(MetadataAccessors, LookupTableFromInputLut) {
    std::vector<uint8_t> lut(3 * 256);
    for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint8_t>(i * 7);
    const uint32_t dims[2] = {3, 256};
    SCIPixel gray8(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);

    Db d;
    // A non-null start value shows that the getter itself writes null when there is no table. It
    // is never dereferenced. A missing INPUT_LUT counts as success, so callers must test the
    // pointer as well as the status.
    SCIPixelLookupTable* table = reinterpret_cast<SCIPixelLookupTable*>(1);
    ASSERT_EQ(d.acc.getPixelLookupTable(gray8, table), 0u);
    EXPECT_EQ(table, nullptr);

    ASSERT_EQ(d.db.add(SCIMetadataEntry("IMAGE::INPUT_LUT", SCI_METADATA_DATATYPE_UINT8, lut.data(), 2u, dims)), 0u);
    ASSERT_EQ(d.acc.getPixelLookupTable(gray8, table), 0u);
    // The caller owns the returned table. It is handed to the unique_ptr before any check that
    // could leave the test early; the raw pointer stays usable because owned lives to the end of
    // the test.
    std::unique_ptr<SCIPixelLookupTable> owned(table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getColorSpace(), SCI_COLORSPACE_RGB);
    // The first dimension of the record is the band count and the second the entries per band, so
    // 3 x 256 one-byte samples give a table of 768 bytes.
    EXPECT_EQ(table->getNumBands(), 3);
    EXPECT_EQ(table->getDataType(), SCI_DATATYPE_UINT8);
    EXPECT_EQ(table->getNumEntries(), 256u);
    ASSERT_EQ(table->getTableSize(), lut.size());
    EXPECT_EQ(std::memcmp(table->getTableData(), lut.data(), lut.size()), 0);

    // Band counts choose the colour space unless they equal the image's.
    const struct {
        uint32_t bands;
        SCIColorSpace imageSpace;
        uint16_t imageBands;
        int32_t expected;
    } spaces[] = {
        {1, SCI_COLORSPACE_RGB, 3, 257},  {4, SCI_COLORSPACE_RGB, 3, 1026},
        {2, SCI_COLORSPACE_RGB, 3, 65281}, {3, SCI_COLORSPACE_GENERIC3, 3, 771},
    };
    for (const auto& s : spaces) {
        SCOPED_TRACE(s.bands);
        const uint32_t dd[2] = {s.bands, 2};
        // Eight elements cover the largest row, 4 bands with 2 entries; smaller rows use only the
        // front part.
        const uint16_t data[8] = {};
        Db e;
        ASSERT_EQ(e.db.add(SCIMetadataEntry("IMAGE::INPUT_LUT", SCI_METADATA_DATATYPE_UINT16, data, 2u, dd)), 0u);
        SCIPixel image(s.imageSpace, s.imageBands, SCI_DATATYPE_UINT16, nullptr);
        SCIPixelLookupTable* t = nullptr;
        ASSERT_EQ(e.acc.getPixelLookupTable(image, t), 0u);
        std::unique_ptr<SCIPixelLookupTable> own(t);
        EXPECT_EQ(t->getColorSpace(), s.expected);
        EXPECT_EQ(t->getNumEntries(), 2u);
    }

    // Another sample type, or another number of dimensions: a format error.
    SCIPixel gray16(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT16, nullptr);
    EXPECT_EQ(d.acc.getPixelLookupTable(gray16, table), SC_STATUS_METADATA_FORMAT_ERROR);
    // The variable still pointed at the first table, so this shows that failure resets the output
    // to null. That table is not lost, as owned still holds it.
    EXPECT_EQ(table, nullptr);
    // Replaces the 3 x 256 array with a plain vector. The sample type now fits gray8, which leaves
    // the missing dimension as the only cause of the error.
    ASSERT_EQ(d.acc.setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_LUT, SCI_METADATA_DATATYPE_UINT8,
                                         lut.data(), 256), 0u);
    EXPECT_EQ(d.acc.getPixelLookupTable(gray8, table), SC_STATUS_METADATA_FORMAT_ERROR);
}

TEST(MetadataAccessors, DynamicRangeStoresByEachSampleType) {
    Db d;
    SCIPixel min(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);
    SCIPixel max(min);
    EXPECT_EQ(d.acc.getDynamicRange(min, max), SC_STATUS_METADATA_TAG_NOT_FOUND);

    d.f64(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW, 256);
    d.f64(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_LEVEL, 127.5);
    double lo = 0, hi = 0;
    // The range spans window - 1 and is centred on the level: min = (2 * 127.5 - 255) / 2 = 0 and
    // max = 0 + 255 = 255.
    ASSERT_EQ(d.acc.getDynamicRangeValues(lo, hi), 0u);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 255.0);

    // window 1000, level 10.7: min = (21.4 - 999) / 2 = -488.8, max = -488.8 + 999 = 510.2.
    d.f64(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW, 1000);
    d.f64(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_LEVEL, 10.7);
    const struct {
        SCIDataType type;
        // Integer samples drop the fraction, so -488.8 becomes -488 and 510.2 becomes 510, and
        // then keep the low bits that fit. For uint8 that gives 24 (-488 + 512) and 254 (510 -
        // 256); nothing is clamped to 0 or 255.
        uint64_t minBits, maxBits;  // the value bytes, as an integer of the type's width
    } cases[] = {
        {SCI_DATATYPE_UINT8, static_cast<uint8_t>(-488), 510 & 0xFF},
        {SCI_DATATYPE_SINT16, static_cast<uint16_t>(-488), 510},
        {SCI_DATATYPE_UINT32, static_cast<uint32_t>(-488), 510},
        {SCI_DATATYPE_SINT64, static_cast<uint64_t>(-488), 510},
        {SCI_DATATYPE_UINT64, static_cast<uint64_t>(-488), 510},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SCIPixel mn(SCI_COLORSPACE_RGB, 3, c.type, nullptr), mx(mn);
        ASSERT_EQ(d.acc.getDynamicRange(mn, mx), 0u);
        for (uint16_t i = 0; i < 3; ++i) {
            // Both start at zero because the copy fills only as many bytes as the sample has.
            // Comparing the result as an integer relies on the low byte coming first in memory.
            uint64_t a = 0, b = 0;
            std::memcpy(&a, mn.getSampleValuePtr(i), mn.getSample(i).getNumBytes());
            std::memcpy(&b, mx.getSampleValuePtr(i), mx.getSample(i).getNumBytes());
            EXPECT_EQ(a, c.minBits);
            EXPECT_EQ(b, c.maxBits);
        }
    }
    SCIPixel f32(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_FLOAT32, nullptr), f32max(f32);
    SCIPixel f64(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_FLOAT64, nullptr), f64max(f64);
    ASSERT_EQ(d.acc.getDynamicRange(f32, f32max), 0u);
    ASSERT_EQ(d.acc.getDynamicRange(f64, f64max), 0u);
    // Floating-point samples keep the fraction that the integer types lose.
    EXPECT_FLOAT_EQ(f32.getSample(0).getFloat32(), -488.8f);
    EXPECT_DOUBLE_EQ(f64max.getSample(0).getFloat64(), 510.2);

    // Raw samples have no numeric value: nothing is stored.
    SCIPixel raw(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_RAW64, nullptr), rawMax(raw);
    SCIPixel okMin(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);
    // Only the max pixel has the unsupported type. The min pixel must stay 0, where a stored
    // minimum would have shown as 24, so both types have to be accepted before either pixel is
    // written.
    EXPECT_EQ(d.acc.getDynamicRange(okMin, raw), SC_STATUS_METADATA_UNSUPPORTED_DATATYPE);
    EXPECT_EQ(okMin.getSample(0).getUint8(), 0);

    // Values where a plain conversion would be undefined: NaN gives 0, huge values clamp.
    d.f64(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW, std::numeric_limits<double>::quiet_NaN());
    SCIPixel n64(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_SINT64, nullptr), n64max(n64);
    ASSERT_EQ(d.acc.getDynamicRange(n64, n64max), 0u);
    EXPECT_EQ(n64.getSample(0).getUint64(), 0u);
    d.f64(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW, 1e300);
    d.f64(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_LEVEL, 1e300);
    // Here min is 5e299 and max 1.5e300, both far beyond int64, so the maximum stops at the
    // largest int64.
    ASSERT_EQ(d.acc.getDynamicRange(n64, n64max), 0u);
    EXPECT_EQ(n64max.getSample(0).getUint64(), static_cast<uint64_t>(INT64_MAX));

    // The window must be a float64 scalar.
    d.u32(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW, 256);
    EXPECT_EQ(d.acc.getDynamicRangeValues(lo, hi), SC_STATUS_METADATA_DATATYPE_MISMATCH);
}

TEST(MetadataAccessors, GeoCoordRoundTripsThroughTheTags) {
    const struct {
        const char* what;
        SCIGeoCoord in;
        SCIGeoCoord out;
        // Origin and the two resolutions are always stored, which makes 3. A WKT text adds one
        // record, and the rotations add two together, even if just one of them is non-zero.
        size_t records;
    } cases[] = {
        {"north up with WKT", SCIGeoCoord(500000, 4100000, 30, -30, 0, 0, "PROJCS[\"x\"]"),
         SCIGeoCoord(500000, 4100000, 30, -30, 0, 0, "PROJCS[\"x\"]"), 4},
        {"rotated", SCIGeoCoord(10, 20, 2, -3, 0.5, -0.25, nullptr),
         SCIGeoCoord(10, 20, 2, -3, 0.5, -0.25, nullptr), 5},
        {"one rotation non-zero writes both", SCIGeoCoord(0, 0, 1, -1, 0, 0.1, nullptr),
         SCIGeoCoord(0, 0, 1, -1, 0, 0.1, nullptr), 5},
        {"south up reads back north up", SCIGeoCoord(0, 0, 1, 2, 0, 0, nullptr),
         SCIGeoCoord(0, 0, 1, -2, 0, 0, nullptr), 3},
        {"zero resolutions read back as 1", SCIGeoCoord(1, 2, 0, 0, 0, 0, nullptr),
         SCIGeoCoord(1, 2, 1, -1, 0, 0, nullptr), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SCIMetadataDatabase db;
        ASSERT_EQ(c.in.writeMetadata(db), 0u);
        EXPECT_EQ(db.getCount(), c.records);
        double storedY = 0;
        ASSERT_EQ(SCIMetadataReadAccessor(db).getFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_Y_RESOLUTION, storedY), 0u);
        // The stored y resolution has the opposite sign: -30 in the coordinate is 30 in the
        // record. Reading yields a negative value whatever the stored sign, which is why the
        // south-up row comes back as -2.
        EXPECT_EQ(storedY, -c.in.getYRes());

        // Starts with values that appear in none of the expected results, so a field the reader
        // forgets to set shows up as 9.
        SCIGeoCoord got(9, 9, 9, 9, 9, 9, "keep");
        bool found = false;
        ASSERT_EQ(got.readMetadata(db, found), 0u);
        EXPECT_TRUE(found);
        EXPECT_EQ(got.getX(), c.out.getX());
        EXPECT_EQ(got.getY(), c.out.getY());
        EXPECT_EQ(got.getXRes(), c.out.getXRes());
        EXPECT_EQ(got.getYRes(), c.out.getYRes());
        EXPECT_EQ(got.getXRot(), c.out.getXRot());
        EXPECT_EQ(got.getYRot(), c.out.getYRot());
        // Without IMAGE::WKT the coordinate keeps the text it had.
        EXPECT_STREQ(got.getWKT(), c.out.getWKT() ? c.out.getWKT() : "keep");
    }
}

TEST(MetadataAccessors, GeoCoordTagRules) {
    {  // A stored y resolution of either sign reads back negative.
        for (double stored : {-2.0, 2.0}) {
            Db d;
            const double xy[2] = {1, 2};
            ASSERT_EQ(d.acc.setFloat64Vector("IMAGE::XY_ORIGIN", xy, 2), 0u);
            d.f64(SCI_METADATA_TAG_IMAGE_X_RESOLUTION, 0);
            d.f64(SCI_METADATA_TAG_IMAGE_Y_RESOLUTION, stored);
            // Reading needs both rotations. With only x stored, the value 0.5 is ignored and both
            // come back as 0.
            d.f64(SCI_METADATA_TAG_IMAGE_X_ROTATION, 0.5);  // alone: no rotation
            SCIGeoCoord g;
            ASSERT_EQ(d.acc.getGeoCoord(g), 0u);
            EXPECT_EQ(g.getYRes(), -2.0);
            // A stored x resolution of 0 is read as 1.
            EXPECT_EQ(g.getXRes(), 1.0);
            EXPECT_EQ(g.getXRot(), 0.0);
            EXPECT_EQ(g.getYRot(), 0.0);
        }
    }
    const SCIGeoCoord untouched(7, 8, 9, -9, 0, 0, nullptr);
    // Samples one origin field and one resolution field. The records stored below hold 1 for both,
    // so an early write would turn 7 or 9 into 1.
    auto expectUntouched = [&](const SCIGeoCoord& g) {
        EXPECT_EQ(g.getX(), 7.0);
        EXPECT_EQ(g.getXRes(), 9.0);
    };
    {  // Origin checks: absent, another type, another count.
        Db d;
        SCIGeoCoord g(untouched);
        // Set to true beforehand so that the false below must come from the call. A missing origin
        // is not an error: the status is success and found carries the answer.
        bool found = true;
        ASSERT_EQ(g.readMetadata(d.db, found), 0u);
        EXPECT_FALSE(found);
        expectUntouched(g);

        const float xyf[2] = {1, 2};
        ASSERT_EQ(d.acc.setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_XY_ORIGIN, SCI_METADATA_DATATYPE_FLOAT32, xyf, 2), 0u);
        d.f64(SCI_METADATA_TAG_IMAGE_X_RESOLUTION, 1);
        d.f64(SCI_METADATA_TAG_IMAGE_Y_RESOLUTION, 1);
        found = true;
        EXPECT_EQ(g.readMetadata(d.db, found), SC_STATUS_METADATA_DATATYPE_MISMATCH);
        // An origin that exists but cannot be used leaves found true, so the flag alone does not
        // mean the coordinate was read.
        EXPECT_TRUE(found);
        expectUntouched(g);

        const double xyz[3] = {1, 2, 3};
        // The element type is now right and only the count is wrong, which gives a different
        // status from the type mismatch above.
        ASSERT_EQ(d.acc.setFloat64Vector("IMAGE::XY_ORIGIN", xyz, 3), 0u);
        EXPECT_EQ(d.acc.getGeoCoord(g), SC_STATUS_METADATA_FORMAT_ERROR);
        expectUntouched(g);

        // A bad resolution record is reported, not skipped.
        ASSERT_EQ(d.acc.setFloat64Vector("IMAGE::XY_ORIGIN", xyz, 2), 0u);
        d.u32(SCI_METADATA_TAG_IMAGE_Y_RESOLUTION, 1);
        EXPECT_EQ(d.acc.getGeoCoord(g), SC_STATUS_METADATA_DATATYPE_MISMATCH);
        // The origin and x resolution were readable by now, yet neither reached g: the coordinate
        // changes only once the whole read has succeeded.
        expectUntouched(g);
    }
    {  // Writing an unrotated coordinate over a rotated one leaves no stale rotation.
        SCIMetadataDatabase db;
        ASSERT_EQ(SCIGeoCoord(0, 0, 1, -1, 0.3, 0.4, nullptr).writeMetadata(db), 0u);
        // Zero rotations are not written, so this call has to remove the records left by the first
        // one. Otherwise 0.3 and 0.4 would be read back with the new origin.
        ASSERT_EQ(SCIGeoCoord(5, 6, 1, -1, 0, 0, nullptr).writeMetadata(db), 0u);
        SCIGeoCoord g;
        bool found = false;
        ASSERT_EQ(g.readMetadata(db, found), 0u);
        EXPECT_EQ(g.getXRot(), 0.0);
        EXPECT_EQ(g.getYRot(), 0.0);
        EXPECT_EQ(g.getX(), 5.0);
    }
}

TEST(MetadataAccessors, RemovalGroupsRemoveExactlyTheirTags) {
    const struct {
        const char* what;
        SCStatus (SCIMetadataWriteAccessor::*remove)();
        // Must not be empty, and its first entry has a special role: that tag is left out of the
        // database below. The image properties list is the other five groups joined, plus 113, 114
        // and 104.
        std::vector<int32_t> removed;
    } groups[] = {
        {"geo", &SCIMetadataWriteAccessor::removeGeoCoordTags, {124, 126, 127, 129, 135, 137}},
        {"pixel props", &SCIMetadataWriteAccessor::removePixelPropsTags, {116, 133, 130}},
        {"dynamic range", &SCIMetadataWriteAccessor::removeDynamicRangeTags, {107, 108}},
        {"background", &SCIMetadataWriteAccessor::removeBackgroundPixelTags, {119, 103}},
        {"no data", &SCIMetadataWriteAccessor::removeNoDataPixelTags, {120}},
        {"image properties", &SCIMetadataWriteAccessor::removeImagePropertyTags,
         {113, 114, 116, 133, 130, 107, 108, 104, 119, 103, 120, 124, 126, 127, 129, 135, 137}},
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.what);
        Db d;
        // Every named tag is present except the first of the group, which must not matter.
        for (size_t i = 0; i < SCIMetadataTagTableSize; ++i) {
            const SCIMetadataTagEntry& row = SCIMetadataTagTable[i];
            // Rows without a name are skipped because a tag number without a name cannot be
            // written.
            if (!row.name || row.number == g.removed.front()) continue;
            // Each tag gets a float64 whatever it normally holds; removal goes by tag and does not
            // look at the type.
            d.f64(row.number, 1.0);
        }
        // A geo key record stored by name, which must survive each group, the geo group included.
        ASSERT_EQ(d.db.add(SCIMetadataEntry("GEOTIFF_NUM::1024::GTModelTypeGeoKey", SCI_METADATA_DATATYPE_UINT8, "\1")), 0u);
        const uint32_t before = d.db.getCount();
        EXPECT_EQ((d.acc.*g.remove)(), SC_STATUS_SUCCESS);
        // One less than the group size, as the first tag was never stored: the geo group drops 5
        // records and the no-data group none. Together with the absence check below, the exact
        // count proves that nothing outside the group was removed.
        EXPECT_EQ(d.db.getCount(), before - (g.removed.size() - 1));
        for (int32_t tag : g.removed) EXPECT_FALSE(d.db.hasByTagNumber(tag)) << tag;
        EXPECT_TRUE(d.db.has("GEOTIFF_NUM::1024::GTModelTypeGeoKey"));
        EXPECT_TRUE(d.db.hasByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_NAME));
    }
}

}  // namespace
