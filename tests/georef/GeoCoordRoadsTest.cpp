// getGeoCoordFromMetadata: the coordinate of the IMAGE:: tags and the order of the roads to its
// WKT (IMAGE::WKT, GeoTIFF records, EPSG tags, IMG projection tags). A road that fails is
// silent, and no road fails the call.

#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include "core/SCIGeoCoord.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/SCIMetadataAccessors.h"
#include "metadata/SCIMetadataDatabase.h"
#include "metadata/SCIMetadataTags.h"
#include "support/GeoTestSupport.h"

namespace {

using Srs = std::unique_ptr<void, void (*)(OGRSpatialReferenceH)>;

// Owns the GDAL handle, which is null if the text cannot be imported.
Srs parseWKT(const char* wkt)
{
    return Srs(OSRNewSpatialReference(wkt), OSRDestroySpatialReference);
}

// A fatal assertion in this and the other void helpers leaves only the helper. The test is marked
// as failed, but the case goes on building its database.
void setU16(SCIMetadataDatabase& db, int32_t tag, uint16_t v)
{
    ASSERT_EQ(SCIMetadataWriteAccessor(db).setScalarByTagNumber(tag, SCI_METADATA_DATATYPE_UINT16, &v),
              SC_STATUS_SUCCESS);
}

void setF64(SCIMetadataDatabase& db, int32_t tag, double v)
{
    ASSERT_EQ(SCIMetadataWriteAccessor(db).setFloat64ByTagNumber(tag, v), SC_STATUS_SUCCESS);
}

void setText(SCIMetadataDatabase& db, int32_t tag, const char* text)
{
    ASSERT_EQ(SCIMetadataWriteAccessor(db).setASCIIByTagNumber(tag, text), SC_STATUS_SUCCESS);
}

// Writes the origin and the resolutions, with null as the WKT. Any text found later must therefore
// come from one of the roads. The test body checks these same four numbers, so change both
// together.
void coordinate(SCIMetadataDatabase& db)
{
    ASSERT_EQ(SCIMetadataWriteAccessor(db).setGeoCoord(SCIGeoCoord(500015, 3999985, 30, -30, 0, 0, nullptr)),
              SC_STATUS_SUCCESS);
}

// GeoTIFF records of NAD83 / UTM zone 15N, as geoTIFFToMetadata writes them.
void geoTIFFRecords(SCIMetadataDatabase& db)
{
    // The number inside each GEOTIFF_NUM tag name is the GeoTIFF key id. Key 3072 carries the EPSG
    // code 26915, which alone identifies the system.
    SCIMetadataWriteAccessor w(db);
    const uint16_t projected = 1, area = 1, pcs = 26915;
    ASSERT_EQ(w.setUInt16Vector("GEOTIFF_NUM::1024::GTModelTypeGeoKey", &projected, 1), SC_STATUS_SUCCESS);
    ASSERT_EQ(w.setASCII("GEOTIFF_CHAR::GTModelTypeGeoKey", "ModelTypeProjected"), SC_STATUS_SUCCESS);
    ASSERT_EQ(w.setUInt16Vector("GEOTIFF_NUM::1025::GTRasterTypeGeoKey", &area, 1), SC_STATUS_SUCCESS);
    ASSERT_EQ(w.setUInt16Vector("GEOTIFF_NUM::3072::ProjectedCSTypeGeoKey", &pcs, 1), SC_STATUS_SUCCESS);
}

// EPSG tags naming WGS 84 geographic, a different system from the GeoTIFF records'.
void epsgTags(SCIMetadataDatabase& db)
{
    // The EPSG road needs the datum and the units beside the code; a case below shows that the
    // code alone is not enough.
    setU16(db, SCI_METADATA_TAG_GEO_PROJECTEDCSTYPEGEOKEY, 4326);
    setU16(db, SCI_METADATA_TAG_GEO_HORIZONTAL_DATUM, 6326);
    setU16(db, SCI_METADATA_TAG_IMAGE_HORIZONTAL_UNITS, 9001);
}

// Sets a name and a unit but no projection type, so no projection record arises and the IMG road
// ends in a local system called "Survey grid".
void imgMapInfo(SCIMetadataDatabase& db)
{
    setText(db, SCI_METADATA_TAG_IMG_PROJECTION_NAME, "Survey grid");
    setText(db, SCI_METADATA_TAG_IMG_HORIZONTAL_UNITS, "feet");
}

// A full projection record: UTM (number 1), zone 15, with params[3] = -1 for the southern
// hemisphere. The Clarke 1866 axes set the result apart from both the NAD83 and the WGS 84 systems
// of the other roads.
void imgRecord(SCIMetadataDatabase& db)
{
    setText(db, SCI_METADATA_TAG_IMG_PROJECTION_NAME, "UTM");
    setText(db, SCI_METADATA_TAG_IMG_HORIZONTAL_UNITS, "meters");
    setText(db, SCI_METADATA_TAG_IMG_PROJECTION_TYPE, "EPRJ_EXTERNAL");
    setU16(db, SCI_METADATA_TAG_IMG_PROJECTION_NUMBER, 1);
    setU16(db, SCI_METADATA_TAG_IMG_PROJECTION_ZONE, 15);
    const double params[] = {0, 0, 0, -1, 0, 0, 0, 0};
    ASSERT_EQ(SCIMetadataWriteAccessor(db).setVectorByTagNumber(SCI_METADATA_TAG_IMG_PROJECTION_PARAMETERS,
                                                               SCI_METADATA_DATATYPE_FLOAT64, params, 8),
              SC_STATUS_SUCCESS);
    setText(db, SCI_METADATA_TAG_IMG_SPHEROID_NAME, "Clarke 1866");
    setF64(db, SCI_METADATA_TAG_IMG_SPHEROID_SEMI_MAJOR_AXIS, 6378206.4);
    setF64(db, SCI_METADATA_TAG_IMG_SPHEROID_SEMI_MINOR_AXIS, 6356583.8);
    setF64(db, SCI_METADATA_TAG_IMG_SPHEROID_ECCENTRICITY_SQUARED, 0.006768658);
    setF64(db, SCI_METADATA_TAG_IMG_SPHEROID_RADIUS, 6370997.0);
}

// Names the result a case expects, and so the branch that checks it. Only GivenText is compared as
// text; the converted systems are examined through GDAL.
enum class Expect { NoWKT, GivenText, EPSG26915, LocalSurveyGrid, UTM15SouthClarke };

// build is a plain function pointer, so the lambdas of the cases cannot capture anything. When
// status is not success, found and wkt are not checked and their values in the table have no
// effect.
struct RoadCase {
    const char* name;
    void (*build)(SCIMetadataDatabase&);
    const char* gdalData; // "default": as the test environment has it; null: unset
    bool found;
    Expect wkt;
    SCStatus status = SC_STATUS_SUCCESS;
};

// Has to stay above kRoads, which stores its c_str(): globals in one file are initialised in
// order, and the pointer stays valid only while this string lives unchanged.
const std::string kAFile = std::string(SARVO_SOURCE_DIR) + "/CMakeLists.txt";

const RoadCase kRoads[] = {
    {"NoCoordinate", [](SCIMetadataDatabase& db) { geoTIFFRecords(db); }, "default", false, Expect::NoWKT},
    {"OriginWithoutResolutionsIsNoCoordinate",
     [](SCIMetadataDatabase& db) {
         // An origin without resolutions is not an error: the call succeeds, reports nothing found
         // and leaves the GeoTIFF records unused.
         const double origin[] = {1, 2};
         ASSERT_EQ(SCIMetadataWriteAccessor(db).setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_XY_ORIGIN,
                                                                    SCI_METADATA_DATATYPE_FLOAT64, origin, 2),
                   SC_STATUS_SUCCESS);
         geoTIFFRecords(db);
     },
     "default", false, Expect::NoWKT},
    {"OriginOfAnotherTypeFails",
     [](SCIMetadataDatabase& db) {
         // The same tag as float32 instead of float64 does fail the call. An unreadable origin is
         // an error, unlike an unreadable WKT record below.
         const float origin[] = {1, 2};
         ASSERT_EQ(SCIMetadataWriteAccessor(db).setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_XY_ORIGIN,
                                                                    SCI_METADATA_DATATYPE_FLOAT32, origin, 2),
                   SC_STATUS_SUCCESS);
     },
     "default", false, Expect::NoWKT, SC_STATUS_METADATA_DATATYPE_MISMATCH},
    {"ImageWKTWinsWithoutAnyConversion",
     [](SCIMetadataDatabase& db) {
         coordinate(db);
         // GDAL_DATA is unset for this case, so a conversion could not succeed. Getting the text
         // back unchanged shows that it is used without one, ahead of the GeoTIFF and EPSG tags.
         setText(db, SCI_METADATA_TAG_IMAGE_WKT, "LOCAL_CS[\"given\"]");
         geoTIFFRecords(db);
         epsgTags(db);
     },
     nullptr, true, Expect::GivenText},
    // An IMAGE::WKT record that holds no text is no coordinate system: the roads run as without
    // it, and the call (so the image's open) does not fail.
    {"ImageWKTOfAnotherTypeLeavesTheRoadsToRun",
     [](SCIMetadataDatabase& db) {
         coordinate(db);
         setU16(db, SCI_METADATA_TAG_IMAGE_WKT, 7);
         geoTIFFRecords(db);
     },
     "default", true, Expect::EPSG26915},
    {"ImageWKTOfNoTextLeavesTheRoadsToRun",
     [](SCIMetadataDatabase& db) {
         coordinate(db);
         // An ASCII record of length zero: the tag exists with the right type but holds no
         // characters.
         ASSERT_EQ(SCIMetadataWriteAccessor(db).setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_WKT,
                                                                    SCI_METADATA_DATATYPE_ASCII, nullptr, 0),
                   SC_STATUS_SUCCESS);
         geoTIFFRecords(db);
     },
     "default", true, Expect::EPSG26915},
    // GEO::ProjectedCSTypeGeoKey is also key 3072 of the GeoTIFF road; the later record wins.
    {"GeoTIFFRecordsWinOverEPSGTags",
     [](SCIMetadataDatabase& db) {
         coordinate(db);
         // The order of these two calls matters. epsgTags puts 4326 into key 3072, and
         // geoTIFFRecords then adds 26915 as the later record. The IMG tags are there as a further
         // candidate that must lose.
         epsgTags(db);
         geoTIFFRecords(db);
         imgMapInfo(db);
     },
     "default", true, Expect::EPSG26915},
    {"EPSGTagsWhenTheGeoTIFFRoadYieldsNothing",
     [](SCIMetadataDatabase& db) {
         coordinate(db);
         // A float32 value under a GEOTIFF_NUM tag makes the GeoTIFF road yield nothing, and that
         // must not fail the call. The complete set of EPSG tags then supplies 26915 before the
         // IMG tags get their turn.
         const float f = 1;
         ASSERT_EQ(SCIMetadataWriteAccessor(db).setVector("GEOTIFF_NUM::3074::Float", SCI_METADATA_DATATYPE_FLOAT32,
                                                           &f, 1),
                   SC_STATUS_SUCCESS);
         setU16(db, SCI_METADATA_TAG_GEO_PROJECTEDCSTYPEGEOKEY, 26915);
         setU16(db, SCI_METADATA_TAG_GEO_HORIZONTAL_DATUM, 6269);
         setU16(db, SCI_METADATA_TAG_IMAGE_HORIZONTAL_UNITS, 9001);
         imgMapInfo(db);
     },
     "default", true, Expect::EPSG26915},
    {"EPSGCodeAloneFallsThroughToIMG",
     [](SCIMetadataDatabase& db) {
         coordinate(db);
         // Lacks the datum and units tags of the case before, so the code is passed over and the
         // result is the local "Survey grid" instead of 26915.
         setU16(db, SCI_METADATA_TAG_GEO_PROJECTEDCSTYPEGEOKEY, 26915);
         imgMapInfo(db);
     },
     "default", true, Expect::LocalSurveyGrid},
    {"IMGProjectionRecord", [](SCIMetadataDatabase& db) { coordinate(db); imgRecord(db); }, "default", true,
     Expect::UTM15SouthClarke},
    // IMG::PROJECTION:TYPE makes the projection record whatever its type; a type that does not
    // read as a text leaves only the internal flag clear.
    {"IMGProjectionTypeOfAnotherTypeStillMakesTheRecord",
     [](SCIMetadataDatabase& db) {
         coordinate(db);
         imgRecord(db);
         // Replaces the text that imgRecord wrote with a number. The expected system is the same
         // as in the case before.
         setU16(db, SCI_METADATA_TAG_IMG_PROJECTION_TYPE, 1);
     },
     "default", true, Expect::UTM15SouthClarke},
    {"NoSystemTags", [](SCIMetadataDatabase& db) { coordinate(db); }, "default", true, Expect::NoWKT},
    {"GDALDataUnset",
     [](SCIMetadataDatabase& db) {
         // Every road except IMAGE::WKT has its tags here, yet each needs GDAL_DATA. The
         // coordinate is still found and the call succeeds, only without a WKT.
         coordinate(db);
         geoTIFFRecords(db);
         epsgTags(db);
         imgRecord(db);
     },
     nullptr, true, Expect::NoWKT},
    {"GDALDataNamingAFile",
     [](SCIMetadataDatabase& db) {
         coordinate(db);
         geoTIFFRecords(db);
         epsgTags(db);
         imgRecord(db);
     },
     kAFile.c_str(), true, Expect::NoWKT},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class GeoCoordRoads : public testing::TestWithParam<RoadCase> {};

} // namespace

// Builds the database of the case, sets GDAL_DATA if asked, makes the single call and then checks
// from the outside in: status, found, coordinate, WKT.
TEST_P(GeoCoordRoads, FirstRoadWithATextWins)
{
    const RoadCase& c = GetParam();
    SCIMetadataDatabase db;
    c.build(db);
    std::unique_ptr<ScopedEnv> env;
    // The null test must come first, since a std::string cannot be made from a null pointer. For
    // "default" env stays empty; otherwise it lives to the end of the test, so the setting covers
    // the call.
    if (c.gdalData == nullptr || std::string(c.gdalData) != "default") {
        env = std::make_unique<ScopedEnv>("GDAL_DATA", c.gdalData);
    }
    SCIGeoCoord coord;
    // Starts as the opposite of the expected value, so the check passes only if the call really
    // writes it.
    bool found = !c.found;
    ASSERT_EQ(getGeoCoordFromMetadata(db, coord, found), c.status);
    if (c.status != SC_STATUS_SUCCESS) {
        return;
    }
    EXPECT_EQ(found, c.found);
    if (!c.found) {
        // With nothing found, coord must look like a fresh one: origin 0, resolutions 1 and -1,
        // and no WKT.
        EXPECT_EQ(coord.getX(), 0);
        EXPECT_EQ(coord.getXRes(), 1);
        EXPECT_EQ(coord.getYRes(), -1);
        EXPECT_EQ(coord.getWKT(), nullptr);
        return;
    }
    EXPECT_EQ(coord.getX(), 500015);
    EXPECT_EQ(coord.getY(), 3999985);
    EXPECT_EQ(coord.getXRes(), 30);
    EXPECT_EQ(coord.getYRes(), -30);
    if (c.wkt == Expect::NoWKT) {
        EXPECT_EQ(coord.getWKT(), nullptr);
        return;
    }
    // Fatal, because the parsing and text comparison below need a real string.
    ASSERT_NE(coord.getWKT(), nullptr);
    Srs srs = parseWKT(coord.getWKT());
    switch (c.wkt) {
    case Expect::GivenText:
        EXPECT_STREQ(coord.getWKT(), "LOCAL_CS[\"given\"]");
        break;
    case Expect::EPSG26915: {
        // The reference is imported from GDAL's EPSG data and compared as a system, so differences
        // in WKT wording between GDAL versions do not matter.
        Srs epsg(OSRNewSpatialReference(nullptr), OSRDestroySpatialReference);
        ASSERT_EQ(OSRImportFromEPSG(epsg.get(), 26915), OGRERR_NONE);
        EXPECT_TRUE(OSRIsSame(srs.get(), epsg.get())) << coord.getWKT();
        break;
    }
    case Expect::LocalSurveyGrid: {
        EXPECT_TRUE(OSRIsLocal(srs.get()));
        EXPECT_STREQ(OSRGetAttrValue(srs.get(), "LOCAL_CS", 0), "Survey grid");
        char* unit = nullptr;
        // "feet" is converted as the US survey foot, and the unit keeps the spelling of the tag.
        EXPECT_DOUBLE_EQ(OSRGetLinearUnits(srs.get(), &unit), 0.3048006096012192);
        EXPECT_STREQ(unit, "feet");
        break;
    }
    case Expect::UTM15SouthClarke: {
        // Starts at -1 so that 0 can only be GDAL's answer for south.
        int north = -1;
        EXPECT_EQ(OSRGetUTMZone(srs.get(), &north), 15);
        EXPECT_EQ(north, 0);
        EXPECT_DOUBLE_EQ(OSRGetSemiMajor(srs.get(), nullptr), 6378206.4);
        break;
    }
    // Already handled by the return above; the label keeps every enumerator covered by the switch.
    case Expect::NoWKT:
        break;
    }
}

// The case name becomes part of the test name, so each must be unique and made of letters and
// digits only, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Roads, GeoCoordRoads, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });
