// EPSG codes and IMG projections into WKT through the real GDAL, the GDAL_DATA precondition and
// the numeric locale around the conversions. Systems are compared with GDAL's own queries,
// never as text (WKT differs between GDAL versions).

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include "metadata/SCGeoreferencing.h"
#include "support/GeoTestSupport.h"

namespace {

using Srs = std::unique_ptr<void, void (*)(OGRSpatialReferenceH)>;

// The returned handle owns the system and destroys it through GDAL's own function. GDAL returns
// null for WKT it cannot import, and unique_ptr then skips the deleter.
Srs parse(const char* wkt)
{
    return Srs(OSRNewSpatialReference(wkt), OSRDestroySpatialReference);
}

// Builds the reference system straight from GDAL's EPSG data, so the comparison does not depend on
// the conversions under test. A null text gives an empty system for the import to fill. The check
// is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
Srs fromEPSG(int code)
{
    Srs srs(OSRNewSpatialReference(nullptr), OSRDestroySpatialReference);
    EXPECT_EQ(OSRImportFromEPSG(srs.get(), code), OGRERR_NONE);
    return srs;
}

// Gives a record on the WGS 84 ellipsoid with only number, name and spheroid filled in. Zone and
// params keep the record's defaults, so each test sets the ones its projection needs, and replaces
// the spheroid where the datum matters.
IMGProjectionRecord projected(uint16_t number, const char* name)
{
    IMGProjectionRecord r;
    r.number = number;
    r.name = name;
    r.spheroid.name = "WGS 84";
    r.spheroid.semiMajorAxis = 6378137.0;
    r.spheroid.semiMinorAxis = 6356752.314245179;
    return r;
}

} // namespace

TEST(EPSGToWKT, GivesTheSystemOfTheCode)
{
    for (int code : {26915, 32633, 4326}) {
        SCOPED_TRACE(code);
        char* wkt = nullptr;
        ASSERT_EQ(epsgToWKT(static_cast<uint16_t>(code), wkt), SC_STATUS_SUCCESS);
        // The caller owns the text and must free it with delete[]. Taking ownership before the
        // next fatal assertion frees it on every way out of the loop body.
        std::unique_ptr<char[]> owned(wkt);
        ASSERT_NE(wkt, nullptr);
        EXPECT_TRUE(OSRIsSame(parse(wkt).get(), fromEPSG(code).get()));
    }
}

// wkt starts as a non-null dummy that is never dereferenced. The null check can therefore pass
// only if the failing call itself resets the pointer, which lets callers delete[] it without
// looking at the status.
TEST(EPSGToWKT, UnknownCodeIsInvalidMetadata)
{
    char* wkt = reinterpret_cast<char*>(1);
    EXPECT_EQ(epsgToWKT(1, wkt), SC_STATUS_GEO_INVALID_DOQ_METADATA);
    EXPECT_EQ(wkt, nullptr);
}

TEST(GDALData, EveryConversionNeedsAnExistingDirectory)
{
    // A path that exists but is a regular file, so a check for mere existence would wrongly accept
    // it.
    const std::string file = std::string(SARVO_SOURCE_DIR) + "/CMakeLists.txt";
    const struct {
        const char* label;
        const char* value; // null: unset
    } settings[] = {{"unset", nullptr}, {"a file", file.c_str()}, {"missing", "/nonexistent/gdal"}};
    for (const auto& s : settings) {
        SCOPED_TRACE(s.label);
        // Scoped to one pass of the loop, so each setting is gone before the next is applied. The
        // check after the loop depends on this too: it succeeds only with the test environment's
        // own GDAL_DATA back in place.
        ScopedEnv env("GDAL_DATA", s.value);
        EXPECT_EQ(checkGDALData(), SC_STATUS_GEO_GDAL_DATA_NOT_SET);
        char* wkt = nullptr;
        EXPECT_EQ(epsgToWKT(26915, wkt), SC_STATUS_GEO_GDAL_DATA_NOT_SET);
        EXPECT_EQ(wkt, nullptr);
        // A plain local system, with no projection record and no EPSG code to look up, is still
        // refused without the directory.
        IMGMapInfo map{"local", "meters"};
        EXPECT_EQ(imgProjectionToWKT(nullptr, &map, wkt), SC_STATUS_GEO_GDAL_DATA_NOT_SET);
        EXPECT_EQ(wkt, nullptr);
    }
    EXPECT_EQ(checkGDALData(), SC_STATUS_SUCCESS);
}

TEST(NumericLocale, IsRestoredAfterSuccessAndFailure)
{
    // Any locale other than "C" shows whether the conversions put it back.
    const char* other = nullptr;
    // Takes the first candidate this machine can set. The German and French locales come first
    // because they write a decimal comma, which would corrupt numbers in WKT if a conversion ran
    // under them. Each probe ends with its pass, so the chosen locale has to be set again below.
    for (const char* candidate : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8", "POSIX"}) {
        ScopedNumericLocale probe(candidate);
        if (probe.ok()) {
            other = candidate;
            break;
        }
    }
    if (other == nullptr) {
        GTEST_SKIP() << "no locale other than C";
    }
    ScopedNumericLocale locale(other);
    // Copied into a string because setlocale returns a pointer to storage that later setlocale
    // calls may overwrite.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    char* wkt = nullptr;
    ASSERT_EQ(epsgToWKT(26915, wkt), SC_STATUS_SUCCESS);
    delete[] wkt;
    EXPECT_EQ(before, std::setlocale(LC_NUMERIC, nullptr));
    // The failing path has to restore the locale as well. This call also leaves wkt null, so there
    // is nothing to free after it.
    EXPECT_EQ(epsgToWKT(1, wkt), SC_STATUS_GEO_INVALID_DOQ_METADATA);
    EXPECT_EQ(before, std::setlocale(LC_NUMERIC, nullptr));
    IMGMapInfo map{"local", "meters"};
    ASSERT_EQ(imgProjectionToWKT(nullptr, &map, wkt), SC_STATUS_SUCCESS);
    delete[] wkt;
    EXPECT_EQ(before, std::setlocale(LC_NUMERIC, nullptr));
    // The status is ignored on purpose: whether this record is refused or converted in some other
    // way, only the locale afterwards is checked.
    IMGProjectionRecord unconvertible;
    unconvertible.number = 1;
    unconvertible.zone = 99; // no such UTM zone
    (void)imgProjectionToWKT(&unconvertible, &map, wkt);
    delete[] wkt;
    EXPECT_EQ(before, std::setlocale(LC_NUMERIC, nullptr));
}

// The hemisphere comes from the sign of params[3]: with zone 15 and -1.0 the result is UTM zone 15
// south.
TEST(IMGProjectionToWKT, UTMSouthOnTheRecordsSpheroid)
{
    IMGProjectionRecord r = projected(1, "UTM Zone 15");
    r.zone = 15;
    r.params[3] = -1.0;
    IMGMapInfo map{"UTM Zone 15", "meters"};
    char* wkt = nullptr;
    ASSERT_EQ(imgProjectionToWKT(&r, &map, wkt), SC_STATUS_SUCCESS);
    std::unique_ptr<char[]> owned(wkt);
    Srs srs = parse(wkt);
    // Starts at -1, a value GDAL does not report, so the later 0 shows that GDAL set it to south.
    int north = -1;
    EXPECT_EQ(OSRGetUTMZone(srs.get(), &north), 15);
    EXPECT_EQ(north, 0);
    EXPECT_DOUBLE_EQ(OSRGetSemiMajor(srs.get(), nullptr), 6378137.0);
    EXPECT_EQ(OSRGetLinearUnits(srs.get(), nullptr), 1.0);
}

TEST(IMGProjectionToWKT, ProjectedSystemNamesTheRecordsDatumNotWGS84)
{
    // Clarke 1866, transverse Mercator: GDAL's WGS 84 default base must not survive.
    IMGProjectionRecord r = projected(9, "Transverse Mercator");
    r.spheroid.name = "Clarke 1866";
    r.spheroid.semiMajorAxis = 6378206.4;
    r.spheroid.semiMinorAxis = 6356583.8;
    r.params[2] = 0.9996;
    // Angles in params are radians, while the WKT holds degrees: -1.5707963267948966 is -pi/2 and
    // must come out as the central meridian -90.
    r.params[4] = -1.5707963267948966;
    r.params[6] = 500000;
    IMGMapInfo map{"Transverse Mercator", "meters"};
    char* wkt = nullptr;
    ASSERT_EQ(imgProjectionToWKT(&r, &map, wkt), SC_STATUS_SUCCESS);
    std::unique_ptr<char[]> owned(wkt);
    Srs srs = parse(wkt);
    EXPECT_DOUBLE_EQ(OSRGetSemiMajor(srs.get(), nullptr), 6378206.4);
    // Inverse flattening is a / (a - b), here 6378206.4 / 21622.6, about 294.98. WGS 84 has about
    // 298.26, so a base left at GDAL's default would fail here as well as on the semi-major axis.
    EXPECT_NEAR(OSRGetInvFlattening(srs.get(), nullptr), 1 / (1 - 6356583.8 / 6378206.4), 1e-9);
    EXPECT_STREQ(OSRGetAttrValue(srs.get(), "DATUM", 0), "Clarke 1866");
    EXPECT_NEAR(OSRGetProjParm(srs.get(), SRS_PP_CENTRAL_MERIDIAN, 0, nullptr), -90.0, 1e-12);
    EXPECT_NEAR(OSRGetProjParm(srs.get(), SRS_PP_SCALE_FACTOR, 0, nullptr), 0.9996, 1e-12);
}

// With equal axes, 1 / (1 - b / a) divides by zero. WKT writes a sphere with inverse flattening 0,
// so the conversion has to treat this case separately.
TEST(IMGProjectionToWKT, SphereGivesInverseFlatteningZero)
{
    IMGProjectionRecord r = projected(11, "Lambert Azimuthal");
    r.spheroid.name = "Sphere";
    r.spheroid.semiMajorAxis = 6370997.0;
    r.spheroid.semiMinorAxis = 6370997.0;
    IMGMapInfo map{"Lambert Azimuthal", "meters"};
    char* wkt = nullptr;
    ASSERT_EQ(imgProjectionToWKT(&r, &map, wkt), SC_STATUS_SUCCESS);
    std::unique_ptr<char[]> owned(wkt);
    // Looks at the raw text first, since an infinite value printed into the WKT would show up as
    // "inf". The text is added to the failure message.
    EXPECT_EQ(std::string(wkt).find("inf"), std::string::npos) << wkt;
    Srs srs = parse(wkt);
    EXPECT_DOUBLE_EQ(OSRGetSemiMajor(srs.get(), nullptr), 6370997.0);
    EXPECT_DOUBLE_EQ(OSRGetSemiMinor(srs.get(), nullptr), 6370997.0);
    EXPECT_EQ(OSRGetInvFlattening(srs.get(), nullptr), 0.0);
}

// The system is chosen by the record's zone number. Its NAD83 name shows that the WGS 84 spheroid
// set by projected() does not decide the datum here.
TEST(IMGProjectionToWKT, StatePlaneZone3101IsAlabamaEast)
{
    IMGProjectionRecord r = projected(2, "State Plane");
    r.zone = 3101;
    IMGMapInfo map{"State Plane", "meters"};
    char* wkt = nullptr;
    ASSERT_EQ(imgProjectionToWKT(&r, &map, wkt), SC_STATUS_SUCCESS);
    std::unique_ptr<char[]> owned(wkt);
    Srs srs = parse(wkt);
    EXPECT_STREQ(OSRGetAttrValue(srs.get(), "PROJCS", 0), "NAD83 / Alabama East");
}

TEST(IMGProjectionToWKT, UnitsOfTheMapInfo)
{
    // Covers a known unit, an unknown one and none. "Feet" gives the US survey foot, 1200/3937 m,
    // and not the international 0.3048. An unknown name is kept but counts as 1.0, and a null name
    // becomes "Meter".
    const struct {
        const char* units;
        const char* expectedName;
        double expectedFactor;
    } cases[] = {
        {"Feet", "Feet", 0.3048006096012192},
        {"furlongs", "furlongs", 1.0},
        {nullptr, "Meter", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedName);
        // The unit must come from the map info both with a projection record and without one, so
        // each unit runs through both ways of building the system.
        for (bool withRecord : {false, true}) {
            SCOPED_TRACE(withRecord ? "UTM record" : "local system");
            IMGProjectionRecord r = projected(1, "UTM Zone 15");
            r.zone = 15;
            IMGMapInfo map{"My System", c.units};
            char* wkt = nullptr;
            ASSERT_EQ(imgProjectionToWKT(withRecord ? &r : nullptr, &map, wkt), SC_STATUS_SUCCESS);
            std::unique_ptr<char[]> owned(wkt);
            Srs srs = parse(wkt);
            // GDAL points this at a string inside srs, so it must not be freed and is valid only
            // while srs lives.
            char* name = nullptr;
            EXPECT_DOUBLE_EQ(OSRGetLinearUnits(srs.get(), &name), c.expectedFactor);
            EXPECT_STREQ(name, c.expectedName);
            // Without a record there is no projection to build, so the map info's name becomes the
            // name of a local system.
            if (!withRecord) {
                EXPECT_TRUE(OSRIsLocal(srs.get()));
                EXPECT_STREQ(OSRGetAttrValue(srs.get(), "LOCAL_CS", 0), "My System");
            }
        }
    }
}

// Projection number 0 selects latitude and longitude. The result has no projection, but still
// takes its ellipsoid from the record.
TEST(IMGProjectionToWKT, GeographicRecordGivesAGeographicSystem)
{
    IMGProjectionRecord r = projected(0, "Geographic (Lat/Lon)");
    IMGMapInfo map{"Geographic (Lat/Lon)", "degrees"};
    char* wkt = nullptr;
    ASSERT_EQ(imgProjectionToWKT(&r, &map, wkt), SC_STATUS_SUCCESS);
    std::unique_ptr<char[]> owned(wkt);
    Srs srs = parse(wkt);
    EXPECT_TRUE(OSRIsGeographic(srs.get()));
    EXPECT_DOUBLE_EQ(OSRGetSemiMajor(srs.get(), nullptr), 6378137.0);
}
