// GeoTIFF directories into metadata and back, on files that GDAL writes, compared with what
// listgeo and gdalinfo read from the same files.

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include "core/SCIGeoCoord.h"
#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/SCIMetadataAccessors.h"
#include "metadata/SCIMetadataDatabase.h"
#include "metadata/TIFFDirectory.h"
#include "GeoTIFFOracle.h"

namespace {

const std::string kDataDir = std::string(SARVO_TEST_DATA_DIR) + "/georef/";

using Srs = std::unique_ptr<void, void (*)(OGRSpatialReferenceH)>;

// The handle is freed with its owner. A temporary made inside an EXPECT lives until the end of
// that full expression, long enough for OSRIsSame to use the raw pointer.
Srs parseWKT(const char* wkt)
{
    return Srs(OSRNewSpatialReference(wkt), OSRDestroySpatialReference);
}

// The first directory of a TIFF file, read through a memory stream holding the file's bytes.
std::unique_ptr<TIFFDirectory> readDirectory(const std::string& path)
{
    auto dir = std::make_unique<TIFFDirectory>();
    const std::string bytes = readTextFile(path);
    // EXPECT rather than ASSERT, here and below: ASSERT returns without a value, which a function
    // with a result cannot do. After a failure the caller still gets a directory, and its later
    // checks fail too.
    EXPECT_FALSE(bytes.empty()) << path;
    SCIOStreamInf* stream = openDynamicMemStream();
    EXPECT_NE(stream, nullptr);
    if (stream != nullptr) {
        EXPECT_EQ(stream->write(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())),
                  bytes.size());
        // Writing leaves the position behind the last byte, while the TIFF header that leads to
        // the first directory is at offset 0.
        EXPECT_EQ(stream->seek(0, SCIOSeekDir::Begin), SC_STATUS_SUCCESS);
        EXPECT_EQ(dir->read(*stream), SC_STATUS_SUCCESS) << path;
        (void)closeAndDeleteStream(stream);
    }
    return dir;
}

// A failed ASSERT leaves this helper only; the calling test runs on with the entry missing.
void put(TIFFDirectory& dir, uint16_t tag, uint16_t type, uint32_t count, const void* values)
{
    ASSERT_EQ(dir.insert(new TIFFDirEntry(tag, type, count, values)), SC_STATUS_SUCCESS);
}

void putDoubles(TIFFDirectory& dir, uint16_t tag, const std::vector<double>& v)
{
    put(dir, tag, TIFF_TYPE_DOUBLE, uint32_t(v.size()), v.data());
}

// A missing tag and one of another type both give an empty vector, so a comparison with expected
// values fails instead of reading foreign bytes as doubles.
std::vector<double> doublesOf(const TIFFDirectory& dir, uint16_t tag)
{
    const TIFFDirEntry* e = dir.find(tag);
    if (e == nullptr || e->getType() != TIFF_TYPE_DOUBLE) {
        return {};
    }
    std::vector<double> v(e->getCount());
    std::memcpy(v.data(), e->getValues(), v.size() * sizeof(double));
    return v;
}

// The record "GEOTIFF_NUM::<id>::<keyName>" of db, whatever the id.
const SCIMetadataEntry* numRecord(const SCIMetadataDatabase& db, const std::string& keyName)
{
    for (uint32_t i = 0; i < db.getCount(); ++i) {
        const SCIMetadataEntry* e = nullptr;
        // An index that cannot be read is passed over, so it shows up as a missing record and not
        // as an error here.
        if (db.getByIndex(i, e) != SC_STATUS_SUCCESS) {
            continue;
        }
        const std::string name = e->getName();
        const std::string suffix = "::" + keyName;
        // For the key name GTModelTypeGeoKey the suffix is "::GTModelTypeGeoKey", which ends
        // "GEOTIFF_NUM::1024::GTModelTypeGeoKey". Including the colons makes the whole name match
        // and not just the tail of a longer one. The size check keeps the subtraction from
        // wrapping on short names.
        if (name.rfind("GEOTIFF_NUM::", 0) == 0 && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return e;
        }
    }
    return nullptr;
}

uint32_t countRecords(const SCIMetadataDatabase& db, const char* prefix)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < db.getCount(); ++i) {
        const SCIMetadataEntry* e = nullptr;
        if (db.getByIndex(i, e) == SC_STATUS_SUCCESS && std::strncmp(e->getName(), prefix, std::strlen(prefix)) == 0) {
            ++n;
        }
    }
    return n;
}

// The tolerance is relative for values above 1 in magnitude and absolute below: a northing of
// 4000000 may differ by 0.004, an expected 0 by 1e-9. The sizes must agree first, since the loop
// indexes both vectors.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-9 * std::max(1.0, std::fabs(expected[i]))) << "value " << i;
    }
}

// The records of db hold exactly the keys that listgeo reports.
void expectKeysOfListgeo(const SCIMetadataDatabase& db, const ListgeoReport& listgeo)
{
    // Keys: one "GEOTIFF_NUM::" record each, a "GEOTIFF_CHAR::" record per one-value SHORT.
    EXPECT_EQ(countRecords(db, "GEOTIFF_NUM::"), listgeo.keys.size());
    // Together with the equal count above, finding a record for each reported name shows that
    // there are no extra ones, as long as listgeo names no key twice.
    for (const ListgeoKey& key : listgeo.keys) {
        SCOPED_TRACE(key.name);
        const SCIMetadataEntry* record = numRecord(db, key.name);
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->isVector());
        if (key.type == "Short") {
            EXPECT_EQ(record->getDataType(), SCI_METADATA_DATATYPE_UINT16);
            EXPECT_EQ(record->getNumElements(), uint64_t(key.count));
            const char* valueName = nullptr;
            // This record's name carries no id, only the key's name. Its text is the name of the
            // value, which is what listgeo prints for a Short, so the number itself is not
            // compared here.
            ASSERT_EQ(SCIMetadataReadAccessor(db).getASCII(("GEOTIFF_CHAR::" + key.name).c_str(), valueName),
                      SC_STATUS_SUCCESS);
            EXPECT_EQ(valueName, key.value);
        } else if (key.type == "Double") {
            ASSERT_EQ(record->getDataType(), SCI_METADATA_DATATYPE_FLOAT64);
            // The numbers come back from decimal text, so they are compared with a tolerance and
            // not bit by bit.
            std::istringstream numbers(key.value);
            std::vector<double> expected;
            double v;
            while (numbers >> v) {
                expected.push_back(v);
            }
            const double* data = static_cast<const double*>(record->getData());
            // listgeo prints 15 significant digits.
            ASSERT_EQ(record->getNumElements(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_NEAR(data[i], expected[i], 1e-13 * std::max(1.0, std::fabs(expected[i])));
            }
        } else {
            ASSERT_EQ(record->getDataType(), SCI_METADATA_DATATYPE_ASCII);
            EXPECT_EQ(record->getTexts()[0], key.value);
            // The count that listgeo prints for a text includes the ending zero byte: "NAD83" has
            // count 6.
            EXPECT_EQ(std::strlen(record->getTexts()[0]) + 1, size_t(key.count));
        }
    }
}

// The name is the common stem of the .tif, .listgeo.txt and .gdalinfo.json files. The flag says
// which model tags to expect on writing back: the transformation if set, otherwise scale and tie
// point.
struct Fixture {
    const char* name;
    bool rotated;
};

const Fixture kFixtures[] = {
    {"utm_area_ii", false}, {"custom_ii", false}, {"custom_mm", false},
    {"point_ii", false},    {"rotated_mm", true}, {"geojp2_utm", false},
};

} // namespace

TEST(GeoTIFFToMetadata, GDALFilesGiveTheKeysOfListgeoAndTheGeotransformOfGdalinfo)
{
    // An ASSERT that fails in this loop ends the whole test, so the fixtures after the failing one
    // are not checked; the trace names the one that failed.
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::string base = kDataDir + f.name;
        const ListgeoReport listgeo = parseListgeo(readTextFile(base + ".listgeo.txt"));
        const std::string gdalinfo = readTextFile(base + ".gdalinfo.json");
        const std::vector<double> gt = parseGeoTransform(gdalinfo);
        // Both checks guard what follows: gt is indexed up to 5, and an empty key list, as from a
        // missing listgeo file, would leave nothing to look up.
        ASSERT_EQ(gt.size(), 6u);
        ASSERT_FALSE(listgeo.keys.empty());

        std::unique_ptr<TIFFDirectory> dir = readDirectory(base + ".tif");
        SCIMetadataDatabase db;
        ASSERT_EQ(geoTIFFToMetadata(*dir, db), SC_STATUS_SUCCESS);

        expectKeysOfListgeo(db, listgeo);

        // The coordinate names the centre of pixel (0, 0); gdalinfo's geotransform its corner.
        SCIGeoCoord coord;
        ASSERT_EQ(SCIMetadataReadAccessor(db).getGeoCoord(coord), SC_STATUS_SUCCESS);
        // Moving half a pixel along both grid directions adds half of each term. With gt =
        // {500000, 30, 0, 4000000, 0, -30} the centre is x = 500000 + 15 = 500015 and y = 4000000
        // - 15 = 3999985. The rotation terms gt[2] and gt[4] count only for a rotated raster.
        EXPECT_DOUBLE_EQ(coord.getX(), gt[0] + (gt[1] + gt[2]) / 2);
        EXPECT_DOUBLE_EQ(coord.getY(), gt[3] + (gt[4] + gt[5]) / 2);
        EXPECT_DOUBLE_EQ(coord.getXRes(), gt[1]);
        EXPECT_DOUBLE_EQ(coord.getYRes(), gt[5]);
        EXPECT_DOUBLE_EQ(coord.getXRot(), gt[2]);
        EXPECT_DOUBLE_EQ(coord.getYRot(), gt[4]);

        // The system is gdalinfo's.
        ASSERT_NE(coord.getWKT(), nullptr);
        const std::string theirs = parseGdalinfoWKT(gdalinfo);
        ASSERT_FALSE(theirs.empty());
        // OSRIsSame compares the parsed systems, so a different layout of the WKT text doesn't
        // matter. Both texts are printed on failure because the result alone doesn't say where
        // they differ.
        EXPECT_TRUE(OSRIsSame(parseWKT(coord.getWKT()).get(), parseWKT(theirs.c_str()).get()))
            << coord.getWKT() << "\n----\n" << theirs;
    }
}

TEST(GeoTIFFToMetadata, TIFFDirectoryFixturesGiveTheirKeysAndModelTags)
{
    // Big-endian files of the TIFF-directory tests: a north-up area raster, and a rotated
    // point raster whose transformation names pixel centres already.
    const struct {
        const char* name;
        // The first case has its corner at (440720, 3751320) and 60-unit pixels, so the centre
        // lies 30 to the right and 30 down. The second is expected without any half-pixel shift,
        // as its transformation already gives centres.
        std::vector<double> coord; // x, y, xRes, yRes, xRot, yRot
    } cases[] = {
        {"utm11-big", {440720 + 30, 3751320 - 30, 60, -60, 0, 0}},
        {"rotated-point-big", {1006.75, 1994.5, 10, -10, 2.5, -1.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = std::string(SARVO_TEST_DATA_DIR) + "/metadata/" + c.name;
        const ListgeoReport listgeo = parseListgeo(readTextFile(base + ".listgeo.txt"));
        ASSERT_FALSE(listgeo.keys.empty());
        std::unique_ptr<TIFFDirectory> dir = readDirectory(base + ".tif");
        SCIMetadataDatabase db;
        ASSERT_EQ(geoTIFFToMetadata(*dir, db), SC_STATUS_SUCCESS);
        expectKeysOfListgeo(db, listgeo);
        SCIGeoCoord coord;
        ASSERT_EQ(SCIMetadataReadAccessor(db).getGeoCoord(coord), SC_STATUS_SUCCESS);
        // The order must match that of the coord field, as expectNear compares by position and
        // names only the index of a value that differs.
        expectNear({coord.getX(), coord.getY(), coord.getXRes(), coord.getYRes(), coord.getXRot(), coord.getYRot()},
                   c.coord);
        EXPECT_NE(coord.getWKT(), nullptr);
    }
}

// Takes each fixture through the database into a new directory and compares the model tags with
// listgeo's report of the file, not with the tags our own reader returned. An error made alike in
// reading and writing back would otherwise still have to show in the coordinate tests.
TEST(MetadataToGeoTIFF, WritesBackTheModelTagsOfTheFile)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::string base = kDataDir + f.name;
        const ListgeoReport listgeo = parseListgeo(readTextFile(base + ".listgeo.txt"));
        std::unique_ptr<TIFFDirectory> dir = readDirectory(base + ".tif");
        SCIMetadataDatabase db;
        ASSERT_EQ(geoTIFFToMetadata(*dir, db), SC_STATUS_SUCCESS);

        TIFFDirectory back;
        ASSERT_EQ(metadataToGeoTIFF(db, back), SC_STATUS_SUCCESS);
        if (f.rotated) {
            // The two forms exclude each other: a rotated raster is written with tag 34264 and no
            // pixel scale, a north-up one with 33550 and 33922 and no transformation.
            EXPECT_EQ(back.find(33550), nullptr);
            // at() throws on a tag that listgeo did not report, which fails the test; operator[]
            // isn't available on the const report.
            expectNear(doublesOf(back, 34264), listgeo.tags.at("ModelTransformationTag"));
        } else {
            EXPECT_EQ(back.find(34264), nullptr);
            expectNear(doublesOf(back, 33550), listgeo.tags.at("ModelPixelScaleTag"));
            expectNear(doublesOf(back, 33922), listgeo.tags.at("ModelTiepointTag"));
        }
        // The keys written describe the same system.
        char* wkt = nullptr;
        ASSERT_EQ(geoTIFFToWKT(back, wkt), SC_STATUS_SUCCESS);
        // The text is handed to the caller as an array, and the owner frees it with delete[] even
        // when an ASSERT below leaves the test.
        std::unique_ptr<char[]> owned(wkt);
        SCIGeoCoord coord;
        ASSERT_EQ(SCIMetadataReadAccessor(db).getGeoCoord(coord), SC_STATUS_SUCCESS);
        EXPECT_TRUE(OSRIsSame(parseWKT(wkt).get(), parseWKT(coord.getWKT()).get()));
    }
}

// One scale and one tie point are read under three raster types. For area, which is also the
// default without a key, the tie point (500000, 4000000) is the corner and the centre is half of
// 30 further on, at (500015, 3999985). For point it is the centre already and is kept.
TEST(GeoTIFFToMetadata, RasterTypeDecidesTheHalfPixel)
{
    struct Case {
        const char* label;
        std::vector<uint16_t> keyDirectory; // empty: no key directory
        double x;
        double y;
    };
    const Case cases[] = {
        {"no raster-type key (area)", {}, 500015, 3999985},
        {"pixel is area", {1, 1, 0, 1, 1025, 0, 1, 1}, 500015, 3999985},
        {"pixel is point", {1, 1, 0, 1, 1025, 0, 1, 2}, 500000, 4000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TIFFDirectory dir;
        putDoubles(dir, 33550, {30, 30, 0});
        putDoubles(dir, 33922, {0, 0, 0, 500000, 4000000, 0});
        // Without a directory the tag is left out altogether, which differs from a directory that
        // holds no keys.
        if (!c.keyDirectory.empty()) {
            put(dir, 34735, TIFF_TYPE_SHORT, uint32_t(c.keyDirectory.size()), c.keyDirectory.data());
        }
        SCIMetadataDatabase db;
        ASSERT_EQ(geoTIFFToMetadata(dir, db), SC_STATUS_SUCCESS);
        SCIGeoCoord coord;
        ASSERT_EQ(SCIMetadataReadAccessor(db).getGeoCoord(coord), SC_STATUS_SUCCESS);
        // Exact comparison works because 15 and these coordinates are whole numbers, which a
        // double holds without rounding.
        EXPECT_EQ(coord.getX(), c.x);
        EXPECT_EQ(coord.getY(), c.y);
        EXPECT_EQ(coord.getXRes(), 30);
        EXPECT_EQ(coord.getYRes(), -30);

        // And back: the model tags of the file.
        TIFFDirectory back;
        // The three cases must give the same tie point although their coordinates differ. The
        // writer takes the half pixel off again for area and leaves it alone for point, so the
        // raster type has to survive in the database.
        ASSERT_EQ(metadataToGeoTIFF(db, back), SC_STATUS_SUCCESS);
        EXPECT_EQ(doublesOf(back, 33550), (std::vector<double>{30, 30, 0}));
        EXPECT_EQ(doublesOf(back, 33922), (std::vector<double>{0, 0, 0, 500000, 4000000, 0}));
    }
}

TEST(GeoTIFFToMetadata, ModelTagsThatGiveNoCoordinate)
{
    const float floatScale[] = {30, 30, 0};
    struct Case {
        const char* label;
        // A plain function pointer is enough, as none of the lambdas below captures anything.
        void (*build)(TIFFDirectory&);
    };
    const Case cases[] = {
        {"scale without tie point", [](TIFFDirectory& d) { putDoubles(d, 33550, {30, 30, 0}); }},
        {"tie point of five values",
         [](TIFFDirectory& d) {
             // A tie point is six numbers, raster i, j, k and then model x, y, z. With five the
             // last is missing and the whole tag goes unused; likewise a transformation needs all
             // 16 values of its 4 x 4 matrix.
             putDoubles(d, 33550, {30, 30, 0});
             putDoubles(d, 33922, {0, 0, 0, 500000, 4000000});
         }},
        {"transformation of 15 values",
         [](TIFFDirectory& d) { putDoubles(d, 34264, std::vector<double>(15, 1.0)); }},
        {"FLOAT scale and tie point",
         [](TIFFDirectory& d) {
             // The counts, 3 and 6, are right here, so only the field type can be the reason that
             // no coordinate results.
             const float f[] = {30, 30, 0, 0, 0, 0};
             put(d, 33550, TIFF_TYPE_FLOAT, 3, f);
             put(d, 33922, TIFF_TYPE_FLOAT, 6, f);
         }},
        {"no model tags", [](TIFFDirectory&) {}},
    };
    (void)floatScale;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TIFFDirectory dir;
        c.build(dir);
        // One valid key, 1024 with value 1, goes along in each case. Its record shows that the
        // conversion ran and succeeded, so that the missing origin below is due to the model tags
        // alone.
        const uint16_t keys[] = {1, 1, 0, 1, 1024, 0, 1, 1};
        put(dir, 34735, TIFF_TYPE_SHORT, 8, keys);
        SCIMetadataDatabase db;
        ASSERT_EQ(geoTIFFToMetadata(dir, db), SC_STATUS_SUCCESS);
        EXPECT_TRUE(db.has("GEOTIFF_NUM::1024::GTModelTypeGeoKey"));
        EXPECT_FALSE(db.hasByTagNumber(SCI_METADATA_TAG_IMAGE_XY_ORIGIN));
    }

    // A zero scale falls back to the transformation.
    TIFFDirectory dir;
    // The x scale of 0 rules out scale and tie point although both tags are complete. The matrix
    // puts the corner at (100, 200) with steps of 2 and -2, so the centre is 100 + 1 = 101 and 200
    // - 1 = 199.
    putDoubles(dir, 33550, {0, 30, 0});
    putDoubles(dir, 33922, {0, 0, 0, 1, 2, 0});
    putDoubles(dir, 34264, {2, 0, 0, 100, 0, -2, 0, 200, 0, 0, 0, 0, 0, 0, 0, 1});
    SCIMetadataDatabase db;
    ASSERT_EQ(geoTIFFToMetadata(dir, db), SC_STATUS_SUCCESS);
    SCIGeoCoord coord;
    ASSERT_EQ(SCIMetadataReadAccessor(db).getGeoCoord(coord), SC_STATUS_SUCCESS);
    EXPECT_EQ(coord.getX(), 101);
    EXPECT_EQ(coord.getY(), 199);
}

TEST(GeoTIFFToMetadata, RefusedKeyDirectoryIsTheResult)
{
    TIFFDirectory dir;
    // The only key is a text of count 0, which the key reader refuses because it has no room for
    // an ending. The failure is passed on, and the database stays empty.
    const uint16_t keys[] = {1, 1, 0, 1, 2049, 34737, 0, 0};
    put(dir, 34735, TIFF_TYPE_SHORT, 8, keys);
    put(dir, 34737, TIFF_TYPE_ASCII, 4, "abc");
    SCIMetadataDatabase db;
    EXPECT_EQ(geoTIFFToMetadata(dir, db), SC_STATUS_FAILURE);
    EXPECT_EQ(db.getCount(), 0u);
}

TEST(GeoTIFFToMetadata, KeysOfUnexpectedTypesOrTextsConvertBackSafely)
{
    // Reduced from fuzzing: libgeotiff freed the values of a key of an unexpected type when the
    // system's keys replaced it, and leaked on texts of zero bytes; both under ASan.
    struct Case {
        const char* label;
        // Groups of four after the header: id, tag holding the value or 0, count, and value or
        // index. {1026, 34736, 1, 0} thus makes the citation the first double of tag 34736, and
        // {2049, 34737, 4, 4} is a text of bytes 4 to 7.
        std::vector<uint16_t> keys;
    };
    const Case cases[] = {
        {"citation stored as a DOUBLE", {1, 1, 0, 3, 1024, 0, 1, 1, 1026, 34736, 1, 0, 3072, 0, 1, 32767}},
        {"texts of zero bytes", {1, 1, 0, 3, 1024, 0, 1, 1, 1026, 34737, 4, 0, 2049, 34737, 4, 4}},
        {"model type of a DOUBLE", {1, 1, 0, 2, 1024, 34736, 1, 0, 3072, 0, 1, 26915}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TIFFDirectory dir;
        putDoubles(dir, 33550, {2.5, 2.5, 0});
        putDoubles(dir, 33922, {0, 0, 0, 250000, 120000, 0});
        put(dir, 34735, TIFF_TYPE_SHORT, uint32_t(c.keys.size()), c.keys.data());
        putDoubles(dir, 34736, {0.0});
        // Eight bytes are written out and the literal's own zero byte is the ninth. Each of the
        // two texts is three zero bytes and its '|', so both have a length above zero but read as
        // empty strings.
        put(dir, 34737, TIFF_TYPE_ASCII, 9, "\0\0\0|\0\0\0|");
        SCIMetadataDatabase db;
        ASSERT_EQ(geoTIFFToMetadata(dir, db), SC_STATUS_SUCCESS);
        // The origin must be there first, since the check on the written scale below depends on
        // it.
        ASSERT_TRUE(db.hasByTagNumber(SCI_METADATA_TAG_IMAGE_XY_ORIGIN));
        // The status of the way back is left open, as such keys may or may not describe a system.
        // What has to hold is that the call returns and that the pixel scale is written all the
        // same.
        TIFFDirectory back;
        (void)metadataToGeoTIFF(db, back);
        EXPECT_NE(back.find(33550), nullptr);
    }
}

TEST(MetadataToGeoTIFF, RotationWritesTheTransformation)
{
    SCIMetadataDatabase db;
    SCIMetadataWriteAccessor writer(db);
    // The arguments are x, y, xRes, yRes, xRot, yRot and the WKT. No WKT and no key records in the
    // database mean that no key directory is expected. The corner is x = 116 - (2 + 0.5) / 2 =
    // 114.75 and y = 197.5 - (0.25 - 3) / 2 = 198.875; the matrix rows then begin {xRes, xRot, 0,
    // x} and {yRot, yRes, 0, y}.
    ASSERT_EQ(writer.setGeoCoord(SCIGeoCoord(116, 197.5, 2, -3, 0.5, 0.25, nullptr)), SC_STATUS_SUCCESS);
    TIFFDirectory dir;
    ASSERT_EQ(metadataToGeoTIFF(db, dir), SC_STATUS_SUCCESS);
    EXPECT_EQ(dir.find(33550), nullptr);
    EXPECT_EQ(dir.find(33922), nullptr);
    EXPECT_EQ(dir.find(34735), nullptr);
    // The corner lies half a pixel back along both grid directions.
    EXPECT_EQ(doublesOf(dir, 34264),
              (std::vector<double>{2, 0.5, 0, 116 - 1.25, 0.25, -3, 0, 197.5 + 1.375, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(MetadataToGeoTIFF, RecordNamesGiveKeyIds)
{
    SCIMetadataDatabase db;
    SCIMetadataWriteAccessor writer(db);
    const uint16_t one = 1;
    const uint16_t pcs = 26915;
    const uint16_t point = 2;
    const uint16_t area = 1;
    const double semiMajor[] = {6378137.0, 1.0};
    // These three names hold no usable id: none at all, one beyond the 65535 of a SHORT, and one
    // that isn't a number. They are passed over without failing the conversion. Cut to 16 bits,
    // 70000 would turn up as key 4464 in the directory below.
    ASSERT_EQ(writer.setUInt16Vector("GEOTIFF_NUM::", &one, 1), SC_STATUS_SUCCESS);
    ASSERT_EQ(writer.setUInt16Vector("GEOTIFF_NUM::70000::Big", &one, 1), SC_STATUS_SUCCESS);
    ASSERT_EQ(writer.setUInt16Vector("GEOTIFF_NUM::x12", &one, 1), SC_STATUS_SUCCESS);
    ASSERT_EQ(writer.setUInt16Vector("GEOTIFF_CHAR::GTModelTypeGeoKey", &one, 1), SC_STATUS_SUCCESS);
    ASSERT_EQ(writer.setUInt16Vector("GEO::ModelTypeGeoKey", &one, 1), SC_STATUS_SUCCESS);
    // Names under "GEO::" carry no id, so the key is found by its name: this one gives 3072, and
    // PCSCitationGeoKey gives 3073. HORIZONTAL_DATUM names no key and leaves no entry.
    ASSERT_EQ(writer.setUInt16Vector("GEO::ProjectedCSTypeGeoKey", &pcs, 1), SC_STATUS_SUCCESS);
    ASSERT_EQ(writer.setASCII("GEO::PCSCitationGeoKey", "citation"), SC_STATUS_SUCCESS);
    ASSERT_EQ(writer.setUInt16Vector("GEO::HORIZONTAL_DATUM", &one, 1), SC_STATUS_SUCCESS);
    // An id without a key name after it is enough.
    ASSERT_EQ(writer.setFloat64Vector("GEOTIFF_NUM::2057", semiMajor, 2), SC_STATUS_SUCCESS);
    // The long raster-type name wins over the short one.
    ASSERT_EQ(writer.setUInt16Vector("GEOTIFF_NUM::1025", &point, 1), SC_STATUS_SUCCESS);
    ASSERT_EQ(writer.setUInt16Vector("GEOTIFF_NUM::1025::GTRasterTypeGeoKey", &area, 1), SC_STATUS_SUCCESS);
    // The raster type that wins also decides the tie point. As area, the centre (15, 85) with
    // 10-unit pixels gives the corner (15 - 5, 85 + 5) = (10, 90); as point it would have stayed
    // (15, 85).
    ASSERT_EQ(writer.setGeoCoord(SCIGeoCoord(15, 85, 10, -10, 0, 0, nullptr)), SC_STATUS_SUCCESS);

    TIFFDirectory dir;
    ASSERT_EQ(metadataToGeoTIFF(db, dir), SC_STATUS_SUCCESS);
    const TIFFDirEntry* keys = dir.find(34735);
    ASSERT_NE(keys, nullptr);
    std::vector<uint16_t> v(keys->getCount());
    std::memcpy(v.data(), keys->getValues(), v.size() * 2);
    // Five keys remain, in id order. The two doubles fill tag 34736 from index 0, and "citation"
    // counts 9: eight letters and the '|' that ends it.
    EXPECT_EQ(v, (std::vector<uint16_t>{1, 1, 0, 5,             //
                                        1024, 0, 1, 1,          //
                                        1025, 0, 1, 1,          // the later record of 1025
                                        2057, 34736, 2, 0,      //
                                        3072, 0, 1, 26915,      //
                                        3073, 34737, 9, 0}));
    EXPECT_EQ(doublesOf(dir, 34736), (std::vector<double>{6378137.0, 1.0}));
    EXPECT_EQ(doublesOf(dir, 33922), (std::vector<double>{0, 0, 0, 10, 90, 0}));

    // A record of a type no key holds ends the conversion.
    const float f = 1.0f;
    // Added only now, because the conversion above has to succeed with the same database. Unlike a
    // name without an id, which is passed over, a valid id with an unusable type is an error.
    ASSERT_EQ(writer.setVector("GEOTIFF_NUM::3074::Float", SCI_METADATA_DATATYPE_FLOAT32, &f, 1), SC_STATUS_SUCCESS);
    TIFFDirectory refused;
    EXPECT_EQ(metadataToGeoTIFF(db, refused), SC_STATUS_FAILURE);
}

TEST(GeoTIFFToWKT, EmptyDirectoryHasNoText)
{
    TIFFDirectory dir;
    // Starts as a non-null value that is never dereferenced, so the null check shows that the call
    // itself clears the pointer on failure.
    char* wkt = reinterpret_cast<char*>(1);
    EXPECT_EQ(geoTIFFToWKT(dir, wkt), SC_STATUS_FAILURE);
    EXPECT_EQ(wkt, nullptr);
}

TEST(WKTToGeoTIFF, KeysOfAnEPSGSystemConvertBack)
{
    char* wkt = nullptr;
    ASSERT_EQ(epsgToWKT(26915, wkt), SC_STATUS_SUCCESS);
    // The same raw pointer takes the next result further down, so each text gets its owner before
    // the pointer is overwritten.
    std::unique_ptr<char[]> epsg(wkt);
    TIFFDirectory dir;
    ASSERT_EQ(wktToGeoTIFF(epsg.get(), dir), SC_STATUS_SUCCESS);
    ASSERT_NE(dir.find(34735), nullptr);
    ASSERT_EQ(geoTIFFToWKT(dir, wkt), SC_STATUS_SUCCESS);
    std::unique_ptr<char[]> back(wkt);
    // The WKT rebuilt from the keys need not equal the first text letter by letter; it has to
    // describe the same system.
    EXPECT_TRUE(OSRIsSame(parseWKT(epsg.get()).get(), parseWKT(back.get()).get()));

    TIFFDirectory none;
    // Text that doesn't parse as a system is reported as a failure and not as an empty set of
    // keys.
    EXPECT_EQ(wktToGeoTIFF("not a WKT", none), SC_STATUS_FAILURE);
}
