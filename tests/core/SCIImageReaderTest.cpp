// The reader bases and the property mixins: defaults, sizes at a magnification, scene cost and
// clipping, the implicit geo coordinate, world files, taking properties over from an image or
// from metadata, and setters that keep their old value when memory runs out.

#include "core/SCIGeoImageReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "core/SCIPixelLookupTable.h"
#include "io/SCIODynamicMemStream.h"
#include "metadata/SCIMetadataAccessors.h"
#include "support/PatternStage.h"
#include "AllocationFailureHook.h"

namespace {

// The smallest concrete reader: decoding writes nothing.
class TestReader : public SCIGeoImageReader {
public:
    // Hands out a new reader that has not been initialised; init() or initFromImage() has to
    // follow before its metadata can be used.
    static TestReader* create() { return new TestReader(); }
    int64_t getPhysicalFileSize() const override { return 0; }
    SCStatus decodeBegin(const SCIScene&) override { return SC_STATUS_SUCCESS; }
    // Reports success and leaves the buffer as it was. The tests in this file check properties and
    // never read pixels.
    SCStatus decodeStrip(SCISceneBuffer&, const SCIScene&) override { return SC_STATUS_SUCCESS; }
    SCStatus decodeEnd() override { return SC_STATUS_SUCCESS; }
};

SCIPixel rgb8() { return SCIPixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr); }

// Builds on the plain rgb8() and fills the three samples in band order, so a pixel made here is
// compatible with a reader from makeReader().
SCIPixel rgb8(uint8_t r, uint8_t g, uint8_t b)
{
    SCIPixel p = rgb8();
    const uint8_t v[3] = {r, g, b};
    p.setUint8Values(v);
    return p;
}

// Turns the samples into doubles so that one kind of literal vector can be compared with pixels of
// different types.
std::vector<double> values(const SCIPixel& p)
{
    std::vector<double> out;
    for (uint16_t b = 0; b < p.getNumBands(); ++b) {
        const SCISample& s = p.getSample(b);
        switch (s.getDataType()) {
        case SCI_DATATYPE_UINT8: out.push_back(s.getUint8()); break;
        case SCI_DATATYPE_UINT16: out.push_back(s.getUint16()); break;
        // Whatever is not uint8 or uint16 is read as float64, so pass pixels of these three types.
        default: out.push_back(s.getFloat64()); break;
        }
    }
    return out;
}

// Compares origin and resolution. The WKT and the two remaining numbers of the constructor are not
// looked at, so tests that care about the WKT check it themselves.
void expectGeo(const SCIGeoCoord& g, double x, double y, double xRes, double yRes)
{
    EXPECT_DOUBLE_EQ(g.getX(), x);
    EXPECT_DOUBLE_EQ(g.getY(), y);
    EXPECT_DOUBLE_EQ(g.getXRes(), xRes);
    EXPECT_DOUBLE_EQ(g.getYRes(), yRes);
}

// A 1000 x 751 RGB 8-bit reader with magnification range [0.125, 1].
RefPtr<TestReader> makeReader()
{
    RefPtr<TestReader> reader(TestReader::create());
    // Turns the world-file flag on and gives the reader its metadata database, which is null
    // before init().
    EXPECT_EQ(reader->init(true), 0u);
    EXPECT_EQ(reader->setDimensions(1000, 751), 0u);
    // Also sets the dynamic range to the full range of the type, 0 to 255 here; several tests take
    // that as the starting value.
    EXPECT_EQ(reader->setPixelProps(rgb8()), 0u);
    EXPECT_EQ(reader->setMagnification(0.125, 1.0), 0u);
    // Has to come after setDimensions because the origin's y is height - 1: 751 rows give 750.
    EXPECT_EQ(reader->setDefaultGeoCoord(*reader), 0u);
    return reader;
}

// An open stream that holds the given text, ready to be read from its start. It stands in for a
// world file on disk.
struct MemStream {
    SCIODynamicMemStream stream;
    explicit MemStream(const std::string& text)
    {
        // Checks use EXPECT since ASSERT_* cannot be used in a constructor.
        EXPECT_EQ(stream.initialize(4096, 1.5f), 0u);
        EXPECT_EQ(stream.open(), 0u);
        EXPECT_EQ(stream.write(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size())),
                  text.size());
        // Writing leaves the position behind the text, so without this seek a reader would find
        // nothing.
        EXPECT_EQ(stream.seek(0, SCIOSeekDir::Begin), 0u);
    }
};

// ---------------------------------------------------------------------------------------------

TEST(SCIImageReader, NewReaderHasTheDocumentedDefaults)
{
    // Created without makeReader() because the values before init() are the subject here.
    RefPtr<TestReader> reader(TestReader::create());
    EXPECT_EQ(reader->getWidth(), 0u);
    EXPECT_EQ(reader->getHeight(), 0u);
    EXPECT_EQ(reader->getStripHeight(), 16u);
    EXPECT_TRUE(reader->isSelective());
    EXPECT_EQ(reader->getMinMagnification(), 1.0);
    EXPECT_EQ(reader->getMaxMagnification(), 1.0);
    EXPECT_EQ(reader->getBackgroundPixel(), nullptr);
    EXPECT_EQ(reader->getNoDataPixel(), nullptr);
    EXPECT_EQ(reader->getPixelLookupTable(), nullptr);
    EXPECT_EQ(reader->getMaskSource(), nullptr);
    EXPECT_EQ(reader->getProgressDelegate(), nullptr);
    EXPECT_EQ(reader->getInterruptDelegate(), nullptr);
    EXPECT_FALSE(reader->isGeoCoordImplicit());
    EXPECT_TRUE(reader->getUseWorldFile());
    // There is no database before init(). Check the pointer form first if a reader may not be
    // initialised yet.
    EXPECT_EQ(reader->getMetadataPtr(), nullptr);

    ASSERT_EQ(reader->init(false), 0u);
    // The flag is on in a new reader, and the argument of init() replaces it.
    EXPECT_FALSE(reader->getUseWorldFile());
    EXPECT_EQ(reader->getMetadata().getCount(), 0u);
}

TEST(SCIImageReader, DimsAtMagnificationInsideAndOutsideTheRange)
{
    RefPtr<TestReader> reader = makeReader();
    // For rows that are out of range the expected size is 7 x 7, the value the outputs start with,
    // so they also show that a refused call leaves the outputs alone. 1.0 and 0.125 are the ends
    // of the range and are both accepted. NaN needs its own row because comparisons with it are
    // false: a check for "below minimum or above maximum" would let it through.
    struct Case {
        double mag;
        SCStatus status;
        uint32_t width, height;
    } cases[] = {
        {1.0, 0, 1000, 751},
        {0.25, 0, 250, 188},  // 187.75 rounds up
        {0.125, 0, 125, 94},
        {0.1, SC_STATUS_OUT_OF_RANGE, 7, 7},
        {1.5, SC_STATUS_OUT_OF_RANGE, 7, 7},
        {std::nan(""), SC_STATUS_OUT_OF_RANGE, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mag);
        // Set afresh for each case, so a size from the previous one cannot pass for an untouched
        // output.
        uint32_t w = 7, h = 7;
        EXPECT_EQ(reader->getDimsAtMag(c.mag, w, h), c.status);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(SCIImageReader, SceneCostAndClipping)
{
    RefPtr<TestReader> reader = makeReader();
    // 3 x 100 x 100 bytes / 1024, truncated.
    EXPECT_EQ(reader->getSceneCost(SCIScene(0, 0, 100, 100, 1.0)), 29);
    // Past 2^31 bytes the product stays exact in 64 bits.
    EXPECT_EQ(reader->getSceneCost(SCIScene(0, 0, 40000, 40000, 1.0)), int64_t(3) * 40000 * 40000 / 1024);

    SCIScene out;
    // At 0.25 the image is 250 x 188.
    EXPECT_TRUE(reader->clipScene(SCIScene(200, -10, 100, 300, 0.25), out));
    // Columns 200 to 299 are cut at 250, which leaves 50. Rows -10 to 289 are cut at both ends,
    // which leaves 0 to 187.
    EXPECT_EQ(out, SCIScene(200, 0, 50, 188, 0.25));
    // Column 300 would be inside the full-size image of 1000 columns but lies beyond the 250 at
    // this magnification, so clipping has to use the scaled size.
    EXPECT_FALSE(reader->clipScene(SCIScene(300, 0, 10, 10, 0.25), out));
    // 0.05 is below the minimum of 0.125, where the image has no size to clip against, so the
    // answer is false.
    EXPECT_FALSE(reader->clipScene(SCIScene(0, 0, 10, 10, 0.05), out));
}

TEST(SCIImageReader, StripHeightRefusesZero)
{
    RefPtr<TestReader> reader = makeReader();
    EXPECT_EQ(reader->setStripHeight(64), 0u);
    EXPECT_EQ(reader->setStripHeight(0), SCI_STATUS_INVALID_ARGUMENT);
    // The refused call keeps the height set before it and does not fall back to the default of 16.
    EXPECT_EQ(reader->getStripHeight(), 64u);
}

TEST(SCIImageReader, DefaultGeoCoordAndExplicitOne)
{
    RefPtr<TestReader> reader = makeReader();
    // y starts at the last row, 750, and the resolution is -1, so y falls to 0 at row 750 of the
    // image.
    expectGeo(reader->getGeoCoord(), 0, 750, 1, -1);
    EXPECT_TRUE(reader->isGeoCoordImplicit());
    EXPECT_EQ(reader->getGeoCoord().getWKT(), nullptr);

    ASSERT_EQ(reader->setGeoCoord(SCIGeoCoord(5, 6, 2, -2, 0, 0, "LOCAL_CS[\"x\"]")), 0u);
    // An explicit coordinate clears the implicit flag; setDefaultGeoCoord below sets it again.
    EXPECT_FALSE(reader->isGeoCoordImplicit());
    expectGeo(reader->getGeoCoord(), 5, 6, 2, -2);

    // height - 1 of an empty image wraps in unsigned arithmetic.
    ASSERT_EQ(reader->setDimensions(10, 0), 0u);
    ASSERT_EQ(reader->setDefaultGeoCoord(*reader), 0u);
    // The wrap happens in 32 bits before the conversion to double, hence 2^32 - 1 and not -1. The
    // call still succeeds, so callers get no warning about an empty image.
    EXPECT_DOUBLE_EQ(reader->getGeoCoord().getY(), 4294967295.0);
    EXPECT_TRUE(reader->isGeoCoordImplicit());
}

TEST(SCIImageReader, PixelPropsResetTheDynamicRangeAndPrecisionZeroChangesNothing)
{
    RefPtr<TestReader> reader = makeReader();
    // A range other than the default, so that the reset by the next call can be seen.
    ASSERT_EQ(reader->setDynamicRange(rgb8(1, 2, 3), rgb8(4, 5, 6)), 0u);
    // Even the same properties reset the range to 0 to 255. Code that needs its own range must
    // therefore call setDynamicRange after setPixelProps.
    ASSERT_EQ(reader->setPixelProps(rgb8()), 0u);
    EXPECT_EQ(values(reader->getMinDynamicRange()), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(values(reader->getMaxDynamicRange()), (std::vector<double>{255, 255, 255}));

    // Zero is accepted with a success status but changes nothing: the precision stays at the 8
    // bits of uint8.
    ASSERT_EQ(reader->setPrecision(0), 0u);
    EXPECT_EQ(reader->getPixelProps().getSample(2).getPrecision(), 8u);
    // A value other than zero goes to all the bands, not just the first.
    ASSERT_EQ(reader->setPrecision(5), 0u);
    for (uint16_t b = 0; b < 3; ++b)
        EXPECT_EQ(reader->getPixelProps().getSample(b).getPrecision(), 5u);
}

TEST(SCIImageReader, OptionalPixelsAndTablesAreCopiedAndClearedByNull)
{
    RefPtr<TestReader> reader = makeReader();
    SCIPixel background = rgb8(7, 8, 9);
    ASSERT_EQ(reader->setBackgroundPixel(&background), 0u);
    background.setAllUint8(0);  // the reader holds its own copy
    ASSERT_NE(reader->getBackgroundPixel(), nullptr);
    EXPECT_EQ(values(*reader->getBackgroundPixel()), (std::vector<double>{7, 8, 9}));
    // Null is a valid argument and means "no such pixel", so it returns success.
    EXPECT_EQ(reader->setBackgroundPixel(nullptr), 0u);
    EXPECT_EQ(reader->getBackgroundPixel(), nullptr);

    const SCIPixel noData = rgb8(1, 1, 1);
    ASSERT_EQ(reader->setNoDataPixel(&noData), 0u);
    EXPECT_EQ(values(*reader->getNoDataPixel()), (std::vector<double>{1, 1, 1}));
    // Handing the reader its own pixel back keeps it.
    ASSERT_EQ(reader->setNoDataPixel(reader->getNoDataPixel()), 0u);
    // A setter that freed its old pixel before copying the argument would read freed memory here.
    // The copy has to be complete before the old value goes.
    EXPECT_EQ(values(*reader->getNoDataPixel()), (std::vector<double>{1, 1, 1}));

    SCIPixelLookupTable table(rgb8(), 4);
    ASSERT_EQ(reader->setPixelLookupTable(&table), 0u);
    ASSERT_NE(reader->getPixelLookupTable(), nullptr);
    // Another address with the same number of entries means that the reader made a copy, so the
    // caller's table may go out of scope.
    EXPECT_NE(reader->getPixelLookupTable(), &table);
    EXPECT_EQ(reader->getPixelLookupTable()->getNumEntries(), 4u);
    EXPECT_EQ(reader->setPixelLookupTable(nullptr), 0u);
    EXPECT_EQ(reader->getPixelLookupTable(), nullptr);
}

TEST(SCIImageReader, SetMetadataCopiesAndItsOwnDatabaseIsKept)
{
    RefPtr<TestReader> reader = makeReader();
    SCIMetadataDatabase db;
    ASSERT_EQ(SCIMetadataWriteAccessor(db).setInputName("a.sid"), 0u);
    ASSERT_EQ(reader->setMetadata(&db), 0u);
    // Changes the source after the copy. A reader that shared the database would now count two
    // records.
    ASSERT_EQ(SCIMetadataWriteAccessor(db).setInputFileSize(5.0), 0u);
    EXPECT_EQ(reader->getMetadata().getCount(), 1u);

    // The argument is the reader's own database. Clearing it before copying would lose the record
    // that the next line looks for.
    ASSERT_EQ(reader->setMetadata(&reader->getMetadata()), 0u);
    EXPECT_TRUE(reader->getMetadata().hasByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_NAME));

    // A reference taken earlier is the same database, now holding the new records only.
    const SCIMetadataDatabase& held = reader->getMetadata();
    SCIMetadataDatabase other;
    ASSERT_EQ(SCIMetadataWriteAccessor(other).setInputFileSize(9.0), 0u);
    ASSERT_EQ(reader->setMetadata(&other), 0u);
    // The setter replaces the contents and keeps the object, so references that callers took from
    // getMetadata() stay valid.
    EXPECT_EQ(&held, &reader->getMetadata());
    EXPECT_EQ(held.getCount(), 1u);
    EXPECT_TRUE(held.hasByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_FILE_SIZE));
    EXPECT_FALSE(held.hasByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_NAME));

    // Null empties the database but does not remove it, unlike the optional pixels and the lookup
    // table, whose getters return null afterwards.
    ASSERT_EQ(reader->setMetadata(nullptr), 0u);
    EXPECT_EQ(&held, &reader->getMetadata());
    EXPECT_EQ(held.getCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// World files

TEST(SCIGeoImageReader, ReadWorldFileHonoursTheFlagOnlyWhenAsked)
{
    // Of the six numbers, the first is the x resolution, the fourth the y resolution, and the last
    // two are the origin x and y, as the check for a found file shows.
    const std::string sixNumbers = "2\n0\n0\n-2\n100.5\n200.5\n";
    // The reader's own flag decides only if the caller asks for it to be honoured. With the flag
    // cleared and not honoured, the file is read all the same.
    struct Case {
        const char* name;
        bool useWorldFile;
        bool honourFlag;
        bool found;
    } cases[] = {
        {"flag set, honoured", true, true, true},
        {"flag cleared, honoured", false, true, false},
        {"flag cleared, not honoured", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<TestReader> reader = makeReader();
        // makeReader() has already called init(true); the second call sets the flag for this case.
        ASSERT_EQ(reader->init(c.useWorldFile), 0u);
        // The default coordinate has no WKT, so one is set here to show that reading a world file
        // changes the numbers and keeps the text.
        SCIGeoCoord start(0, 750, 1, -1, 0, 0, "LOCAL_CS[\"grid\"]");
        ASSERT_EQ(reader->setGeoCoord(start), 0u);

        MemStream file(sixNumbers);
        // Starts as the opposite of the expected answer, so a call that never writes its output
        // fails the check.
        bool found = !c.found;
        // A file skipped because of the flag is no error: the status is 0 and "found" alone tells
        // the difference.
        EXPECT_EQ(reader->readWorldFile(file.stream, found, c.honourFlag), 0u);
        EXPECT_EQ(found, c.found);
        if (c.found) {
            expectGeo(reader->getGeoCoord(), 100.5, 200.5, 2, -2);
            EXPECT_FALSE(reader->isGeoCoordImplicit());
        } else {
            expectGeo(reader->getGeoCoord(), 0, 750, 1, -1);
        }
        // The WKT survives either way.
        ASSERT_NE(reader->getGeoCoord().getWKT(), nullptr);
        EXPECT_STREQ(reader->getGeoCoord().getWKT(), "LOCAL_CS[\"grid\"]");
    }
}

TEST(SCIGeoImageReader, ShortWorldFileLeavesTheCoordinate)
{
    RefPtr<TestReader> reader = makeReader();
    // Five numbers where six are needed; the last one, the origin's y, is missing.
    MemStream file("2 0 0 -2 100.5\n");
    // Starts as true, so the failing call has to write false itself.
    bool found = true;
    EXPECT_EQ(reader->readWorldFile(file.stream, found, true), SCI_STATUS_WORLD_FILE_READ);
    EXPECT_FALSE(found);
    // Nothing of the five numbers is applied: the coordinate changes as a whole or not at all, and
    // the implicit flag stays as it was.
    expectGeo(reader->getGeoCoord(), 0, 750, 1, -1);
    EXPECT_TRUE(reader->isGeoCoordImplicit());
}

// ---------------------------------------------------------------------------------------------
// Taking properties over

TEST(SCIImageReader, InitFromImageTakesEveryPropertyAndDropsImageTags)
{
    // Runs twice because an implicit coordinate is a property of its own: the reader has to take
    // over the flag and not just the numbers.
    for (bool implicitGeo : {true, false}) {
        SCOPED_TRACE(implicitGeo ? "implicit geo" : "explicit geo");
        PatternStageConfig config;
        config.width = 40;
        config.height = 30;
        config.dataType = SCI_DATATYPE_UINT16;
        config.minMagnification = 0.25;
        config.maxMagnification = 2.0;
        config.background = std::vector<double>{1, 2, 3};
        config.noData = std::vector<double>{4, 5, 6};
        RefPtr<PatternStage> image(PatternStage::create(config));
        const SCIPixel props = image->getPixelProps();
        // Copies of the properties, so the range pixels have the image's type and bands before
        // they are filled.
        SCIPixel lo = props, hi = props;
        lo.setAllUint16(10);
        hi.setAllUint16(900);
        ASSERT_EQ(image->setDynamicRange(lo, hi), 0u);
        SCIPixelLookupTable table(props, 2);
        ASSERT_EQ(image->setPixelLookupTable(&table), 0u);
        if (!implicitGeo) {
            ASSERT_EQ(image->setGeoCoord(SCIGeoCoord(9, 8, 0.5, -0.5, 0, 0, "LOCAL_CS[\"g\"]")), 0u);
        }
        SCIMetadataDatabase db;
        SCIMetadataWriteAccessor writer(db);
        ASSERT_EQ(writer.setInputName("tile.sid"), 0u);
        const uint32_t width = 40;
        ASSERT_EQ(writer.setScalarByTagNumber(SCI_METADATA_TAG_IMAGE_WIDTH, SCI_METADATA_DATATYPE_UINT32, &width), 0u);
        // Differs on purpose from both coordinates the image can have. If the reader took its
        // coordinate from the metadata, the checks below would see (1, 2) and a resolution of 3.
        ASSERT_EQ(writer.setGeoCoord(SCIGeoCoord(1, 2, 3, -3, 0, 0, nullptr)), 0u);
        ASSERT_EQ(image->setMetadata(&db), 0u);

        RefPtr<TestReader> reader(TestReader::create());
        // Called on a new reader without init(), so initFromImage has to provide the metadata
        // database itself.
        ASSERT_EQ(reader->initFromImage(image.get()), 0u);
        EXPECT_EQ(reader->getWidth(), 40u);
        EXPECT_EQ(reader->getHeight(), 30u);
        EXPECT_EQ(reader->getPixelProps().checkCompatible(props), 0u);
        // Setting pixel properties resets the range to that of the type, so 10 to 900 survives
        // only if the range is applied after them.
        EXPECT_EQ(values(reader->getMinDynamicRange()), (std::vector<double>{10, 10, 10}));
        EXPECT_EQ(values(reader->getMaxDynamicRange()), (std::vector<double>{900, 900, 900}));
        ASSERT_NE(reader->getBackgroundPixel(), nullptr);
        EXPECT_EQ(values(*reader->getBackgroundPixel()), (std::vector<double>{1, 2, 3}));
        ASSERT_NE(reader->getNoDataPixel(), nullptr);
        EXPECT_EQ(values(*reader->getNoDataPixel()), (std::vector<double>{4, 5, 6}));
        ASSERT_NE(reader->getPixelLookupTable(), nullptr);
        EXPECT_EQ(reader->getPixelLookupTable()->getNumEntries(), 2u);
        EXPECT_EQ(reader->getMinMagnification(), 0.25);
        EXPECT_EQ(reader->getMaxMagnification(), 2.0);
        EXPECT_EQ(reader->isGeoCoordImplicit(), implicitGeo);
        if (implicitGeo) {
            // The origin's y follows from the image's height: 30 - 1 is 29.
            expectGeo(reader->getGeoCoord(), 0, 29, 1, -1);
        } else {
            expectGeo(reader->getGeoCoord(), 9, 8, 0.5, -0.5);
            EXPECT_STREQ(reader->getGeoCoord().getWKT(), "LOCAL_CS[\"g\"]");
        }
        const SCIMetadataDatabase& own = reader->getMetadata();
        // Records about the source stay. Width and origin are dropped because the reader has them
        // as properties, and a stale copy in the database could contradict these later.
        EXPECT_TRUE(own.hasByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_NAME));
        EXPECT_FALSE(own.hasByTagNumber(SCI_METADATA_TAG_IMAGE_WIDTH));
        EXPECT_FALSE(own.hasByTagNumber(SCI_METADATA_TAG_IMAGE_XY_ORIGIN));
        // The image's own database is not touched.
        EXPECT_TRUE(image->getMetadata().hasByTagNumber(SCI_METADATA_TAG_IMAGE_WIDTH));
    }
}

TEST(SCIImageReader, InitFromMetadataReadsTheImageTags)
{
    SCIMetadataDatabase db;
    SCIMetadataWriteAccessor writer(db);
    // Codes as stored in the tags. The value 2 comes back as SCI_DATATYPE_UINT16 in the checks
    // below.
    const uint32_t gray = 3, uint16Code = 2;
    // Fewer bits than the 16 of the data type, so the precision checked below cannot be the type's
    // default.
    const uint16_t bits = 12;
    ASSERT_EQ(writer.setScalarByTagNumber(SCI_METADATA_TAG_IMAGE_COLOR_SCHEME, SCI_METADATA_DATATYPE_UINT32, &gray), 0u);
    ASSERT_EQ(writer.setScalarByTagNumber(SCI_METADATA_TAG_IMAGE_DATA_TYPE, SCI_METADATA_DATATYPE_UINT32, &uint16Code), 0u);
    ASSERT_EQ(writer.setScalarByTagNumber(SCI_METADATA_TAG_IMAGE_BITS_PER_SAMPLE, SCI_METADATA_DATATYPE_UINT16, &bits), 0u);
    // Window 100, level 60: min (120 - 100 + 1) / 2 = 10.5, max 109.5, truncated.
    ASSERT_EQ(writer.setFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW, 100.0), 0u);
    ASSERT_EQ(writer.setFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_LEVEL, 60.0), 0u);
    // Too large for uint8, so it arrives intact only if the data type from the tags is applied
    // before the background is read.
    const uint16_t background = 500;
    ASSERT_EQ(writer.setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_DEFAULT_DATA_VALUE, SCI_METADATA_DATATYPE_UINT16,
                                          &background, 1),
              0u);
    ASSERT_EQ(writer.setGeoCoord(SCIGeoCoord(300, 400, 2, -2, 0, 0, nullptr)), 0u);
    ASSERT_EQ(writer.setInputName("strip.sid"), 0u);

    RefPtr<TestReader> reader(TestReader::create());
    ASSERT_EQ(reader->init(true), 0u);
    // Set by hand: the database here has no size tags, and the reader's size is not among the
    // things the test expects from it.
    ASSERT_EQ(reader->setDimensions(20, 10), 0u);
    // Puts the same tags into the reader's own database, so their absence at the end shows that
    // initFromMetadata removed them.
    ASSERT_EQ(reader->setMetadata(&db), 0u);
    // Starts as uint8, different from the tags. The call also writes to this argument: it holds
    // uint16 afterwards, like the reader's own properties.
    SCIPixel props(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);
    ASSERT_EQ(reader->initFromMetadata(db, props, true, true), 0u);

    EXPECT_EQ(props.getDataType(), SCI_DATATYPE_UINT16);
    EXPECT_EQ(reader->getPixelProps().getDataType(), SCI_DATATYPE_UINT16);
    EXPECT_EQ(reader->getPixelProps().getSample(0).getPrecision(), 12u);
    EXPECT_EQ(values(reader->getMinDynamicRange()), (std::vector<double>{10}));
    // 109.5 is cut to 109; rounding would give 110.
    EXPECT_EQ(values(reader->getMaxDynamicRange()), (std::vector<double>{109}));
    ASSERT_NE(reader->getBackgroundPixel(), nullptr);
    EXPECT_EQ(values(*reader->getBackgroundPixel()), (std::vector<double>{500}));
    // There is no tag for a no-data pixel or a lookup table, so both stay null and the call still
    // succeeds.
    EXPECT_EQ(reader->getNoDataPixel(), nullptr);
    EXPECT_EQ(reader->getPixelLookupTable(), nullptr);
    expectGeo(reader->getGeoCoord(), 300, 400, 2, -2);
    EXPECT_FALSE(reader->isGeoCoordImplicit());

    const SCIMetadataDatabase& own = reader->getMetadata();
    EXPECT_TRUE(own.hasByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_NAME));
    // These tags have become properties of the reader and must be gone from its database, while
    // the input name stays.
    for (int32_t tag : {SCI_METADATA_TAG_IMAGE_COLOR_SCHEME, SCI_METADATA_TAG_IMAGE_DATA_TYPE,
                        SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW, SCI_METADATA_TAG_IMAGE_DEFAULT_DATA_VALUE,
                        SCI_METADATA_TAG_IMAGE_XY_ORIGIN}) {
        SCOPED_TRACE(tag);
        EXPECT_FALSE(own.hasByTagNumber(tag));
    }
}

TEST(SCIImageReader, InitFromMetadataWithoutTagsFallsBackToDefaults)
{
    RefPtr<TestReader> reader = makeReader();
    // Values from earlier use of the reader. They have to be replaced by defaults, not left in
    // place because the metadata says nothing about them.
    const SCIPixel stale = rgb8(1, 1, 1);
    ASSERT_EQ(reader->setBackgroundPixel(&stale), 0u);
    ASSERT_EQ(reader->setGeoCoord(SCIGeoCoord(5, 5, 1, -1, 0, 0, nullptr)), 0u);

    const SCIMetadataDatabase empty;
    SCIPixel props = rgb8();
    // Pixel props not from metadata: the reader keeps its props.
    ASSERT_EQ(reader->initFromMetadata(empty, props, false, true), 0u);
    EXPECT_EQ(values(reader->getMinDynamicRange()), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(values(reader->getMaxDynamicRange()), (std::vector<double>{255, 255, 255}));
    // A missing background tag clears the background.
    EXPECT_EQ(reader->getBackgroundPixel(), nullptr);
    // Without a coordinate in the metadata, the explicit (5, 5) gives way to the default computed
    // from the height, 751 - 1.
    EXPECT_TRUE(reader->isGeoCoordImplicit());
    expectGeo(reader->getGeoCoord(), 0, 750, 1, -1);
}

// ---------------------------------------------------------------------------------------------
// Setters under memory exhaustion: each allocation a setter makes is failed in turn; every
// failure must report 8 and leave the old value readable, until the setter needs no more.

TEST(SCIImageReader, FailedCopiesKeepTheOldValue)
{
    // One row for each setter. "old" has to tell the value from before apart from the new one, so
    // the two differ in every row; "prepare" is empty where makeReader() already gives a usable
    // old value.
    struct Case {
        const char* name;
        std::function<SCStatus(TestReader&)> set;    // replaces the value
        std::function<void(const TestReader&)> old;  // checks the value of makeReader() + prepare
        std::function<void(TestReader&)> prepare;
    };
    // The new values are built here, outside the part where allocations fail, so that just the
    // setter's own allocations are hit.
    const SCIPixel other = rgb8(9, 9, 9);
    // Differs from the reader's pixels in bands and type, so a half-done change would show as
    // properties and range that do not match.
    const SCIPixel gray16(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT16, nullptr);
    const SCIGeoCoord geo(1, 2, 3, -3, 0, 0, "PROJCS[\"a long enough coordinate-system text to allocate\"]");
    SCIMetadataDatabase db;
    ASSERT_EQ(SCIMetadataWriteAccessor(db).setInputName("x.jp2"), 0u);
    ASSERT_EQ(SCIMetadataWriteAccessor(db).setInputFileSize(17.0), 0u);
    const SCIPixelLookupTable table(rgb8(), 256);

    const Case cases[] = {
        {"pixel props", [&](TestReader& r) { return r.setPixelProps(gray16); },
         [](const TestReader& r) {
             // Properties, minimum and maximum have to change together: if a later allocation
             // fails, all three must still have their three bands.
             EXPECT_EQ(r.getPixelProps().getNumBands(), 3);
             EXPECT_EQ(r.getMinDynamicRange().getNumBands(), 3);
             EXPECT_EQ(values(r.getMaxDynamicRange()), (std::vector<double>{255, 255, 255}));
         },
         nullptr},
        {"dynamic range", [&](TestReader& r) { return r.setDynamicRange(other, other); },
         [](const TestReader& r) {
             EXPECT_EQ(values(r.getMinDynamicRange()), (std::vector<double>{0, 0, 0}));
             EXPECT_EQ(values(r.getMaxDynamicRange()), (std::vector<double>{255, 255, 255}));
         },
         nullptr},
        {"geo coordinate", [&](TestReader& r) { return r.setGeoCoord(geo); },
         [](const TestReader& r) {
             expectGeo(r.getGeoCoord(), 0, 750, 1, -1);
             // The flag may change only after the copy has succeeded; otherwise the old coordinate
             // would pass for an explicit one.
             EXPECT_TRUE(r.isGeoCoordImplicit());
         },
         nullptr},
        {"background pixel", [&](TestReader& r) { return r.setBackgroundPixel(&other); },
         [](const TestReader& r) {
             ASSERT_NE(r.getBackgroundPixel(), nullptr);
             EXPECT_EQ(values(*r.getBackgroundPixel()), (std::vector<double>{1, 2, 3}));
         },
         [](TestReader& r) {
             const SCIPixel p = rgb8(1, 2, 3);
             ASSERT_EQ(r.setBackgroundPixel(&p), 0u);
         }},
        {"no-data pixel", [&](TestReader& r) { return r.setNoDataPixel(&other); },
         [](const TestReader& r) {
             ASSERT_NE(r.getNoDataPixel(), nullptr);
             EXPECT_EQ(values(*r.getNoDataPixel()), (std::vector<double>{4, 5, 6}));
         },
         [](TestReader& r) {
             const SCIPixel p = rgb8(4, 5, 6);
             ASSERT_EQ(r.setNoDataPixel(&p), 0u);
         }},
        {"lookup table", [&](TestReader& r) { return r.setPixelLookupTable(&table); },
         [](const TestReader& r) {
             ASSERT_NE(r.getPixelLookupTable(), nullptr);
             EXPECT_EQ(r.getPixelLookupTable()->getNumEntries(), 2u);
         },
         [](TestReader& r) {
             // Two entries against the 256 of the new table, so the entry count tells which one
             // the reader holds.
             const SCIPixelLookupTable t(rgb8(), 2);
             ASSERT_EQ(r.setPixelLookupTable(&t), 0u);
         }},
        {"metadata", [&](TestReader& r) { return r.setMetadata(&db); },
         [](const TestReader& r) {
             // The new database has two records, the old one a name alone. The count and the
             // missing file size together rule out a partly copied result.
             EXPECT_EQ(r.getMetadata().getCount(), 1u);
             EXPECT_FALSE(r.getMetadata().hasByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_FILE_SIZE));
         },
         [](TestReader& r) {
             SCIMetadataDatabase one;
             ASSERT_EQ(SCIMetadataWriteAccessor(one).setInputName("old"), 0u);
             ASSERT_EQ(r.setMetadata(&one), 0u);
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One reader serves all the rounds of a case, so a failed attempt must also leave it fit
        // for the next one.
        RefPtr<TestReader> reader = makeReader();
        if (c.prepare)
            c.prepare(*reader);
        bool succeeded = false;
        // Fails a later allocation in each round. A setter with two allocations fails at n = 0 and
        // n = 1 and succeeds at n = 2, where the failure no longer fires. The limit of 64 ends the
        // loop if a setter never gets that far.
        for (long n = 0; n < 64 && !succeeded; ++n) {
            SCOPED_TRACE(n);
            SCStatus status;
            bool fired;
            {
                // The block holds just the setter and the query. The checks and traces of the test
                // framework allocate too, so the failure must be switched off before they run.
                ScopedAllocationFailure failure(n);
                status = c.set(*reader);
                // Read before the block ends, while the injected failure is still in force.
                fired = ScopedAllocationFailure::fired();
            }
            // No allocation was refused, so the setter ran in full and must report success.
            if (!fired) {
                EXPECT_EQ(status, 0u);
                succeeded = true;
                break;
            }
            EXPECT_EQ(status, SC_STATUS_NO_MEMORY);
            // Runs after each refused allocation, not just the first, since a setter could damage
            // the old value between two allocations.
            c.old(*reader);
        }
        // Fails if all 64 rounds hit an allocation, so a case cannot pass without its setter
        // having succeeded once.
        EXPECT_TRUE(succeeded);
    }
}

}  // namespace
